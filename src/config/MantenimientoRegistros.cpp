/*
 * Defines the bulk statements of the maintenance dialogs and the handlers that fill in and check
 * their records. Each BotonMasivo pairs a confirmation question with one of the
 * SentenciaMantenimiento statements and the text placed around the row count. ejecutarBotonMasivo
 * asks the question, runs the statement through md and refreshes the data set on screen. The first
 * call to conjuntosMantenimiento installs the insert and post handlers on the shared data sets,
 * and every call returns those sets. tCuentasAfterPost keeps servidorespop in step with the
 * accounts: it adds an account's POP3 server when no row has exactly that name.
 */
#include "config/MantenimientoRegistros.h"

#include "core/Configuracion.h"
#include "core/Dialogos.h"
#include "core/Errores.h"
#include "db/ConjuntoDatos.h"
#include "db/RegistroSucesos.h"
#include "db/Tmd.h"
#include "db/ConjuntosDatos.h"
#include "spam/CriteriosSpam.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>

namespace SentenciaMantenimiento {
// None of these statements has a WHERE clause, so each one applies to every row of its table.
const Sentencia desactivarCuentas = Sentencia::comun(QStringLiteral("UPDATE cuentas SET ACTIVA = 'N'"));
const Sentencia activarCuentas = Sentencia::comun(QStringLiteral("UPDATE cuentas SET ACTIVA = 'S'"));
const Sentencia desactivarConfianza = Sentencia::comun(QStringLiteral("UPDATE confianza SET ACTIVO = 'N'"));
const Sentencia activarConfianza = Sentencia::comun(QStringLiteral("UPDATE confianza SET ACTIVO = 'S'"));
const Sentencia desactivarServidores = Sentencia::comun(QStringLiteral("UPDATE servidorespop SET CONFIANZA = 'N'"));
const Sentencia activarServidores = Sentencia::comun(QStringLiteral("UPDATE servidorespop SET CONFIANZA = 'S'"));
const Sentencia desactivarCriterios = Sentencia::comun(QStringLiteral("UPDATE criteriosspam SET ACTIVO = 'N'"));
const Sentencia activarCriterios = Sentencia::comun(QStringLiteral("UPDATE criteriosspam SET ACTIVO = 'S'"));
// The first text uses MySQL's STR_TO_DATE and the second is built for SQLite through Dialecto.
// Both read :pFechaAlta as day/month/year, the form that tCuentasAfterPost writes with d/M/yyyy.
const Sentencia insertarServidor{
    QStringLiteral("INSERT INTO servidorespop (NOMBRE, CONFIANZA, FECHAALTA) VALUES (:pNombre, :pConfianza, "
                   "STR_TO_DATE(:pFechaAlta, '%d/%c/%Y'))"),
    QStringLiteral("INSERT INTO servidorespop (NOMBRE, CONFIANZA, FECHAALTA) VALUES (:pNombre, :pConfianza, ")
        + Dialecto::fechaDiaMesAnoSQLite(QStringLiteral(":pFechaAlta")) + QStringLiteral(")")};
} // namespace SentenciaMantenimiento

namespace BotonesMasivos {

namespace S = SentenciaMantenimiento;

const BotonMasivo& desactivarCuentas()
{
    // Each button is a function-local static, built on the first call and returned by reference.
    // Its sentencia member refers to the namespace-scope statement, which lives for the whole
    // program, so the reference never dangles.
    static const BotonMasivo b{
        QStringLiteral("¿Está seguro que desea desactivar todas las cuentas (NO serán eliminadas)?"),
        S::desactivarCuentas, QStringLiteral("Se han desactivado "), QStringLiteral(" cuentas.")};
    return b;
}

const BotonMasivo& activarCuentas()
{
    static const BotonMasivo b{QStringLiteral("¿Está seguro que desea activar todas las cuentas?"), S::activarCuentas,
        QStringLiteral("Se han activado "), QStringLiteral(" cuentas.")};
    return b;
}

const BotonMasivo& desactivarConfianza()
{
    static const BotonMasivo b{
        QStringLiteral("¿Está seguro que desea desactivar todas las cuentas (NO serán eliminadas)?"),
        S::desactivarConfianza, QStringLiteral("Se han desactivado "), QStringLiteral(" cuentas.")};
    return b;
}

const BotonMasivo& activarConfianza()
{
    static const BotonMasivo b{QStringLiteral("¿Está seguro que desea activar todas las cuentas?"),
        S::activarConfianza, QStringLiteral("Se han activado "), QStringLiteral(" cuentas.")};
    return b;
}

const BotonMasivo& desactivarServidores()
{
    static const BotonMasivo b{
        QStringLiteral("¿Está seguro que desea desactivar todos los servidores como servidores de confianza?"),
        S::desactivarServidores, QStringLiteral("Se han desactivado "), QStringLiteral(" servidores.")};
    return b;
}

const BotonMasivo& activarServidores()
{
    static const BotonMasivo b{
        QStringLiteral("¿Está seguro que desea activar todos los servidores como servidores de confianza?\n\n"
                       "Recuerde que todos los emails que llegen a estos servidores no serán comprobados en busca de Spam."),
        S::activarServidores, QStringLiteral("Se han activado "), QStringLiteral(" servidores.")};
    return b;
}

const BotonMasivo& desactivarCriterios()
{
    static const BotonMasivo b{
        QStringLiteral("¿Está seguro que desea desactivar todos los criterios de spam(NO serán eliminados)?"),
        S::desactivarCriterios, QStringLiteral("Se han desactivado "), QStringLiteral(" criterios.")};
    return b;
}

const BotonMasivo& activarCriterios()
{
    static const BotonMasivo b{QStringLiteral("¿Está seguro que desea activar todos los criterios de spam?"),
        S::activarCriterios, QStringLiteral("Se han activado "), QStringLiteral(" criterios.")};
    return b;
}

} // namespace BotonesMasivos

int ejecutarBotonMasivo(const BotonMasivo& boton, ConjuntoDatos& conjunto)
{
    // On a No nothing runs and the data set is left untouched.
    if (!dialogos().pregunta(boton.pregunta))
        return -1;
    int filas = 0;
    try {
        // Without md an ErrorBaseDatos is thrown inside the try, so it takes the same
        // log-and-rethrow path as a failing statement.
        filas = md ? md->ejecutar(boton.sentencia) : throw ErrorBaseDatos(QStringLiteral("No hay conexión con la base de datos"));
    } catch (const std::exception& e) {
        // The text is built in a lambda, so it is only produced when the log asks for it.
        sucesoErrorNoImportante([&] { return textoError(e); });
        // Rethrown, so the result box and the refresh below are skipped.
        throw;
    }
    dialogos().informacion(boton.antes + QString::number(filas) + boton.despues);
    // What was typed and not posted gives way to what the statement wrote.
    conjunto.cancelar();
    conjunto.refrescar();
    return filas;
}

bool cerrarEdicionRegistro(ConjuntoDatos& conjunto)
{
    // In any other state, such as browsing, nothing is pending and the dialog may close without
    // asking.
    if (conjunto.estado() != ConjuntoDatos::Estado::Editando && conjunto.estado() != ConjuntoDatos::Estado::Insertando)
        return true;
    switch (dialogos().preguntaGuardar(preguntaGuardarRegistro)) {
    case RespuestaGuardar::Guardar:
        try {
            // guardar can throw, for instance the ErrorValidacion of tReglasBeforePost. The error
            // is shown and false keeps the dialog open with the record still in edit.
            conjunto.guardar();
        } catch (const std::exception& e) {
            dialogos().error(mensajeError(e));
            return false;
        }
        return true;
    case RespuestaGuardar::Descartar:
        conjunto.cancelar();
        return true;
    // Cancelar leaves the switch and falls through to return false, so the changes stay in place.
    case RespuestaGuardar::Cancelar:
        break;
    }
    return false;
}

ConjuntosDatos& conjuntosMantenimiento()
{
    ConjuntosDatos& c = conjuntosDatos();
    // An unset despuesInsertar on tCuentas marks that no handler has been installed yet, so the
    // handlers are assigned only once and later calls just return the sets.
    if (!c.tCuentas.despuesInsertar) {
        c.tCuentas.despuesInsertar = tCuentasAfterInsert;
        c.tCuentas.despuesGuardar = tCuentasAfterPost;
        c.tServidores.despuesInsertar = tServidoresAfterInsert;
        c.tConfianza.despuesInsertar = tConfianzaAfterInsert;
        c.tReglas.despuesInsertar = tReglasAfterInsert;
        c.tReglas.antesGuardar = tReglasBeforePost;
    }
    return c;
}

void tCuentasAfterInsert(ConjuntoDatos& tCuentas)
{
    tCuentas.establecerValor(QStringLiteral("PREDETERMINADA"), QStringLiteral("N"));
    tCuentas.establecerValor(QStringLiteral("ACTIVA"), QStringLiteral("S"));
}

void tConfianzaAfterInsert(ConjuntoDatos& tConfianza)
{
    tConfianza.establecerValor(QStringLiteral("FECHAALTA"), QDateTime::currentDateTime());
    tConfianza.establecerValor(QStringLiteral("ACTIVO"), QStringLiteral("S"));
}

void tReglasAfterInsert(ConjuntoDatos& tReglas)
{
    tReglas.establecerValor(QStringLiteral("FECHAALTA"), QDateTime::currentDateTime());
    // The default operator is in the list that tReglasBeforePost accepts, so a new criterion
    // passes that check unless the user changes it.
    tReglas.establecerValor(QStringLiteral("OPERADOR"), OperadorCriterio::exacta);
    tReglas.establecerValor(QStringLiteral("ACTIVO"), QStringLiteral("S"));
}

void tReglasBeforePost(ConjuntoDatos& tReglas)
{
    // ADJUNTO is not offered in the dialog, but the filter writes and reads it.
    static const QStringList tipos{TipoCriterio::asunto, TipoCriterio::desde, TipoCriterio::desdeNombre,
        TipoCriterio::detalle, TipoCriterio::ip, TipoCriterio::adjunto};
    static const QStringList operadores{OperadorCriterio::exacta, OperadorCriterio::noExacta};
    // Values are compared as exact strings, so a kind or operator that differs only in letter case
    // is refused.
    if (!tipos.contains(tReglas.valor(QStringLiteral("TIPO")).toString()))
        throw ErrorValidacion(errorTipoCriterio);
    if (!operadores.contains(tReglas.valor(QStringLiteral("OPERADOR")).toString()))
        throw ErrorValidacion(errorOperadorCriterio);
}

void tServidoresAfterInsert(ConjuntoDatos& tServidores)
{
    tServidores.establecerValor(QStringLiteral("FECHAALTA"), QDateTime::currentDateTime());
    tServidores.establecerValor(QStringLiteral("CONFIANZA"), QStringLiteral("N"));
}

void tCuentasAfterPost(ConjuntoDatos& tCuentas)
{
    // The POP3 server is read from the record that has just been posted.
    const QString pop3 = tCuentas.valor(QStringLiteral("POP3")).toString();
    ConjuntoDatos& servidores = conjuntosDatos().tcServidores;
    // Closing and reopening reloads the list, so it includes servers added since it was opened,
    // for example by an earlier save.
    servidores.cerrar();
    servidores.abrir();
    const int nombre = servidores.indiceCampo(QStringLiteral("NOMBRE"));
    for (int i = 0; i < servidores.numFilas(); ++i)
        if (servidores.valor(i, nombre).toString() == pop3) // exact: case counts
            return;
    // The new server is added untrusted and dated today, in the d/M/yyyy form that
    // insertarServidor parses.
    md->ejecutar(SentenciaMantenimiento::insertarServidor,
        QVariantMap{{QStringLiteral("pNombre"), pop3}, {QStringLiteral("pConfianza"), QStringLiteral("N")},
            {QStringLiteral("pFechaAlta"), QDate::currentDate().toString(QStringLiteral("d/M/yyyy"))}});
    sucesoInfoNoImportante([&] { return QStringLiteral("Añadido nuevo servidor POP3: ") + pop3; });
}
