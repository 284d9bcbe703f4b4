// Record maintenance: new rows, the server registered by a saved account, the bulk buttons, refused rows.
#include "config/MantenimientoRegistros.h"

#include "core/Errores.h"
#include "db/ConjuntoDatos.h"
#include "support/DialogosGuion.h"
#include "support/EntornoPrueba.h"
#include "db/ConjuntosDatos.h"

#include <QDateTime>
#include <QSqlQuery>

namespace {

using namespace Qt::StringLiterals;

// Each test runs once per database engine, and GetParam() tells which engine is running. SetUp
// switches on logging of minor info and minor errors so that tests can read the log rows that
// saves and failed buttons write.
class Mantenimiento : public PruebaBD {
protected:
    void SetUp() override
    {
        PruebaBD::SetUp();
        configuracion.logInfoNoImportante = true;
        configuracion.logErroresNoImportante = true;
    }

    // Ordered by ID, so the list shows both which servers exist and the order they were added in.
    QStringList servidores() const { return columna(u"select NOMBRE from servidorespop order by ID"_s); }
    // Writes straight to the cuentas table, bypassing the data sets, so no server gets registered:
    // in CuentaConServidorListadoNoAnadeOtro the pop.b.es given here never shows up in
    // servidorespop.
    void cuenta(const QString& email, const QString& pop3)
    {
        datos->insertar(u"cuentas"_s, {{u"EMAIL"_s, email}, {u"POP3"_s, pop3}, {u"USUARIO"_s, u"u"_s},
                                          {u"CONTRASENA"_s, u"secreta"_s}, {u"ACTIVA"_s, u"S"_s}, {u"PREDETERMINADA"_s, u"N"_s}});
    }
    ConjuntosDatos& c() { return conjuntosMantenimiento(); }
    // registro collects every dialog shown as "kind: text", and respuestas supplies the answers to
    // questions in order.
    DialogosGuion guion;
};
VELMORAN_EN_AMBOS_MOTORES(Mantenimiento);

// Pairs log types with texts by position; textos.value(i) gives an empty string when textos is
// shorter, so a length mismatch shows as "Tipo: " rather than an out-of-range read.
QStringList unir(const QStringList& tipos, const QStringList& textos)
{
    QStringList r;
    for (int i = 0; i < tipos.size(); ++i)
        r << tipos[i] + u": "_s + textos.value(i);
    return r;
}

// insertar fills in ACTIVA S and PREDETERMINADA N before anything is typed. Saving returns the set
// to Navegando with the database's key and registers the account's POP3 server as untrusted, with
// today's date and one info log line.
TEST_P(Mantenimiento, CuentaNuevaActivaNoPredeterminadaYRegistraSuServidor)
{
    ConjuntoDatos& t = c().tCuentas;
    t.abrir();
    t.insertar();
    EXPECT_EQ(t.valor(u"ACTIVA"_s).toString(), u"S"_s);
    EXPECT_EQ(t.valor(u"PREDETERMINADA"_s).toString(), u"N"_s);
    t.establecerValor(u"EMAIL"_s, u"ana@ejemplo.es"_s);
    t.establecerValor(u"POP3"_s, u"pop.ejemplo.es"_s);
    t.guardar();

    EXPECT_EQ(columna(u"select ACTIVA from cuentas"_s), QStringList{u"S"_s});
    EXPECT_EQ(columna(u"select PREDETERMINADA from cuentas"_s), QStringList{u"N"_s});
    EXPECT_EQ(t.estado(), ConjuntoDatos::Estado::Navegando);
    EXPECT_GT(t.valor(u"ID"_s).toLongLong(), 0) << "the row shows the key the database gave it";
    EXPECT_EQ(servidores(), QStringList{u"pop.ejemplo.es"_s});
    EXPECT_EQ(columna(u"select CONFIANZA from servidorespop"_s), QStringList{u"N"_s});
    // Only the date part is compared, because the time of day cannot be predicted.
    EXPECT_EQ(valor(u"select FECHAALTA from servidorespop"_s).toDateTime().date(), QDate::currentDate());
    EXPECT_EQ(unir(columna(u"select TIPO from log order by ID"_s), columna(u"select TEXTO from log order by ID"_s)),
        QStringList{u"Información: Añadido nuevo servidor POP3: pop.ejemplo.es"_s});
}

TEST_P(Mantenimiento, CuentaConServidorListadoNoAnadeOtro)
{
    // pop.a.es is already listed and trusted, while the account row itself points at pop.b.es.
    datos->insertar(u"servidorespop"_s, {{u"NOMBRE"_s, u"pop.a.es"_s}, {u"CONFIANZA"_s, u"S"_s}});
    cuenta(u"a@a.es"_s, u"pop.b.es"_s);
    ConjuntoDatos& t = c().tCuentas;
    t.abrir();
    // There is no insertar here: abrir leaves the set on the only row, so the edit changes the
    // existing account.
    t.establecerValor(u"POP3"_s, u"pop.a.es"_s);
    t.guardar();
    EXPECT_EQ(servidores(), QStringList{u"pop.a.es"_s});

    // The name is compared exactly: another letter case is another server.
    t.establecerValor(u"POP3"_s, u"POP.A.ES"_s);
    t.guardar();
    EXPECT_EQ(servidores(), (QStringList{u"pop.a.es"_s, u"POP.A.ES"_s}));
    EXPECT_EQ(columna(u"select POP3 from cuentas"_s), QStringList{u"POP.A.ES"_s});

    // Without the log setting the server is added silently.
    configuracion.logInfoNoImportante = false;
    t.establecerValor(u"POP3"_s, u"pop.c.es"_s);
    t.guardar();
    // Trace: pop.a.es added nothing, POP.A.ES added a server and the one log line, and pop.c.es
    // adds a third server but no second line.
    EXPECT_EQ(servidores().size(), 3);
    EXPECT_EQ(columna(u"select TEXTO from log"_s).size(), 1);
}

TEST_P(Mantenimiento, ServidorNuevoSinConfianzaConFechaDeHoy)
{
    // The one-second margin on each side lets the test clock and the saved FECHAALTA differ by
    // rounding.
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
    ConjuntoDatos& t = c().tServidores;
    t.abrir();
    t.insertar();
    t.establecerValor(u"NOMBRE"_s, u"pop.nuevo.es"_s);
    t.guardar();
    EXPECT_EQ(columna(u"select CONFIANZA from servidorespop"_s), QStringList{u"N"_s});
    const QDateTime alta = valor(u"select FECHAALTA from servidorespop"_s).toDateTime();
    EXPECT_GE(alta, antes);
    EXPECT_LE(alta, QDateTime::currentDateTime().addSecs(1));
}

TEST_P(Mantenimiento, LosOchoBotonesMasivos)
{
    // Each case gives the button, how to reach its data set, the table and column it updates, the
    // value it sets and the message template, whose %1 is the row count.
    const struct {
        const BotonMasivo& boton;
        ConjuntoDatos& (*conjunto)(ConjuntosDatos&);
        const char* tabla;
        const char* columna;
        const char* valor;
        const char* resultado;
    } casos[] = {
        {BotonesMasivos::desactivarCuentas(), [](ConjuntosDatos& c) -> ConjuntoDatos& { return c.tCuentas; }, "cuentas",
            "ACTIVA", "N", "Se han desactivado %1 cuentas."},
        {BotonesMasivos::activarCuentas(), [](ConjuntosDatos& c) -> ConjuntoDatos& { return c.tCuentas; }, "cuentas",
            "ACTIVA", "S", "Se han activado %1 cuentas."},
        {BotonesMasivos::desactivarConfianza(), [](ConjuntosDatos& c) -> ConjuntoDatos& { return c.tConfianza; },
            "confianza", "ACTIVO", "N", "Se han desactivado %1 cuentas."},
        {BotonesMasivos::activarConfianza(), [](ConjuntosDatos& c) -> ConjuntoDatos& { return c.tConfianza; },
            "confianza", "ACTIVO", "S", "Se han activado %1 cuentas."},
        {BotonesMasivos::desactivarServidores(), [](ConjuntosDatos& c) -> ConjuntoDatos& { return c.tServidores; },
            "servidorespop", "CONFIANZA", "N", "Se han desactivado %1 servidores."},
        {BotonesMasivos::activarServidores(), [](ConjuntosDatos& c) -> ConjuntoDatos& { return c.tServidores; },
            "servidorespop", "CONFIANZA", "S", "Se han activado %1 servidores."},
        {BotonesMasivos::desactivarCriterios(), [](ConjuntosDatos& c) -> ConjuntoDatos& { return c.tReglas; },
            "criteriosspam", "ACTIVO", "N", "Se han desactivado %1 criterios."},
        {BotonesMasivos::activarCriterios(), [](ConjuntosDatos& c) -> ConjuntoDatos& { return c.tReglas; },
            "criteriosspam", "ACTIVO", "S", "Se han activado %1 criterios."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.resultado);
        const QString tabla = QString::fromLatin1(caso.tabla);
        const QString col = QString::fromLatin1(caso.columna);
        // Emptying the table first keeps each case's counts independent of the case before it.
        datos->ejecutar(u"delete from "_s + tabla);
        // Three rows, one of them already as the button leaves it.
        for (const char* v : {"S", "N", caso.valor})
            datos->insertar(tabla, {{col, QString::fromLatin1(v)}});
        ConjuntoDatos& conjunto = caso.conjunto(c());
        // Reopening makes the set read the three fresh rows instead of the rows it held from the
        // previous case.
        conjunto.cerrar();
        conjunto.abrir();

        // No: nothing changes and nothing is shown but the question.
        guion.registro.clear();
        guion.respuestas = {false};
        // -1 means the question was declined and no update ran.
        EXPECT_EQ(ejecutarBotonMasivo(caso.boton, conjunto), -1);
        EXPECT_EQ(guion.registro, QStringList{u"pregunta: "_s + caso.boton.pregunta});
        EXPECT_EQ(columna(u"select count(*) from %1 where %2 = ?"_s.arg(tabla, col), {QString::fromLatin1(caso.valor)}),
            QStringList{u"2"_s});

        // Yes: the count is the database's own (MySQL counts the rows it changed, SQLite those it matched).
        guion.registro.clear();
        guion.respuestas = {true};
        // Example with value N over S, N, N: MySQL reports 1 changed row (the S), SQLite reports 3
        // matched rows, and the message becomes "Se han desactivado 1 cuentas." or "... 3
        // cuentas.".
        const int esperadas = GetParam() == MotorBD::MySQL ? 1 : 3;
        EXPECT_EQ(ejecutarBotonMasivo(caso.boton, conjunto), esperadas);
        EXPECT_EQ(guion.registro, (QStringList{u"pregunta: "_s + caso.boton.pregunta,
                                      u"informacion: "_s + QString::fromUtf8(caso.resultado).arg(esperadas)}));
        EXPECT_EQ(columna(u"select distinct %1 from %2"_s.arg(col, tabla)), QStringList{QString::fromLatin1(caso.valor)});
        // Every row the set holds must show the new value, which proves the set re-read the table
        // after the update.
        const int i = conjunto.indiceCampo(col);
        for (int f = 0; f < conjunto.numFilas(); ++f)
            EXPECT_EQ(conjunto.valor(f, i).toString(), QString::fromLatin1(caso.valor)) << "the data set was refreshed";
    }
}

TEST_P(Mantenimiento, BotonMasivoQueFallaQuedaEnElRegistroYNoRefresca)
{
    cuenta(u"a@a.es"_s, u"pop.a.es"_s);
    ConjuntoDatos& t = c().tCuentas;
    t.abrir();
    // The table is dropped after abrir, so the set already holds the row and only the button's
    // update meets the missing table.
    datos->ejecutar(u"drop table cuentas"_s);
    guion.respuestas = {true};
    EXPECT_THROW(ejecutarBotonMasivo(BotonesMasivos::activarCuentas(), t), ErrorBaseDatos);
    const QStringList log = columna(u"select TEXTO from log"_s);
    ASSERT_EQ(log.size(), 1);
    // The log text is the textoError form, the error's class name followed by " : " and its
    // message.
    EXPECT_TRUE(log[0].startsWith(u"ErrorBaseDatos : "_s)) << log[0].toStdString();
    EXPECT_EQ(t.numFilas(), 1) << "the rows read before stay";
    EXPECT_EQ(guion.registro.filter(u"informacion"_s).size(), 0);
}

TEST_P(Mantenimiento, FilaRechazadaNoQuedaComoGuardada)
{
    cuenta(u"a@a.es"_s, u"pop.a.es"_s);
    ConjuntoDatos& t = c().tConfianza;
    // FECHAALTA is left unset, so the null check below shows the failed save wrote nothing.
    datos->insertar(u"confianza"_s, {{u"EMAIL"_s, u"x@x.es"_s}, {u"ACTIVO"_s, u"S"_s}});
    t.abrir();

    // A date that is none: refused before it reaches the database.
    t.establecerValor(u"FECHAALTA"_s, u"31/02/2024 xx"_s);
    EXPECT_THROW(t.guardar(), ErrorConversion);
    EXPECT_EQ(t.estado(), ConjuntoDatos::Estado::Editando);
    t.cancelar();
    EXPECT_TRUE(valor(u"select FECHAALTA from confianza"_s).isNull());

    // Through a grid: the row shows its saved values again after the refusal.
    const int email = t.indiceCampo(u"EMAIL"_s);
    datos->ejecutar(u"drop table confianza"_s);
    EXPECT_THROW(t.escribir(0, email, u"y@y.es"_s), ErrorBaseDatos);
    EXPECT_EQ(t.estado(), ConjuntoDatos::Estado::Navegando);
    EXPECT_EQ(t.valor(0, email).toString(), u"x@x.es"_s);

    // A dialog's post: what was typed stays in the edit buffer, not in the rows.
    t.establecerValor(u"EMAIL"_s, u"z@z.es"_s);
    EXPECT_THROW(t.guardar(), ErrorBaseDatos);
    EXPECT_EQ(t.estado(), ConjuntoDatos::Estado::Editando);
    t.cancelar();
    EXPECT_EQ(t.valor(u"EMAIL"_s).toString(), u"x@x.es"_s);
}

TEST_P(Mantenimiento, TextosLargosSeCortanAlGuardar)
{
    ConjuntoDatos& t = c().tCuentas;
    t.abrir();
    t.insertar();
    // 60 characters in; 45 are expected both in the database and in the row the set shows
    // afterwards.
    t.establecerValor(u"IDENTIFICATIVO"_s, QString(60, u'x'));
    t.establecerValor(u"POP3"_s, u"pop.a.es"_s);
    t.guardar();
    EXPECT_EQ(valor(u"select IDENTIFICATIVO from cuentas"_s).toString(), QString(45, u'x'));
    EXPECT_EQ(t.valor(u"IDENTIFICATIVO"_s).toString(), QString(45, u'x')) << "the row shows what was stored";
}

TEST_P(Mantenimiento, CriterioAdjuntoSeGuardaSinCambiarSuTipo)
{
    // ADJUNTO is a type that the dialog does not offer (see
    // CriterioSinTipoNiOperadorDeSusListasSeRechaza), and saving a change to ACTIVO alone must
    // keep it.
    datos->insertar(u"criteriosspam"_s,
        {{u"TIPO"_s, u"ADJUNTO"_s}, {u"DATO"_s, u"factura.exe"_s}, {u"OPERADOR"_s, u"EXACTA"_s}, {u"ACTIVO"_s, u"S"_s}});
    ConjuntoDatos& t = c().tReglas;
    t.abrir();
    t.establecerValor(u"ACTIVO"_s, u"N"_s);
    t.guardar();
    EXPECT_EQ(columna(u"select TIPO from criteriosspam"_s), QStringList{u"ADJUNTO"_s});
    EXPECT_EQ(columna(u"select ACTIVO from criteriosspam"_s), QStringList{u"N"_s});
}

TEST_P(Mantenimiento, ConfianzaYCriterioNuevosEmpiezanActivosYConFecha)
{
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
    // Both sets default ACTIVO to S and FECHAALTA to the moment of insertion; cancelar then
    // discards the new row.
    for (ConjuntoDatos* t : {&c().tConfianza, &c().tReglas}) {
        SCOPED_TRACE(t->nombre().toStdString());
        t->abrir();
        t->insertar();
        EXPECT_EQ(t->valor(u"ACTIVO"_s).toString(), u"S"_s);
        EXPECT_GE(t->valor(u"FECHAALTA"_s).toDateTime(), antes);
        t->cancelar();
    }
    // The criteria table is empty, so after cancelling there is no current row and valor returns a
    // null QVariant.
    EXPECT_EQ(c().tReglas.valor(u"OPERADOR"_s), QVariant()) << "cancelled, nothing is left";
    c().tReglas.insertar();
    // A real insertion fills OPERADOR with EXACTA.
    EXPECT_EQ(c().tReglas.valor(u"OPERADOR"_s).toString(), u"EXACTA"_s);
}

TEST_P(Mantenimiento, CriterioSinTipoNiOperadorDeSusListasSeRechaza)
{
    const struct {
        QVariant tipo;
        QVariant operador;
        const QString* error; // null: saved
    } casos[] = {
        {QVariant(), u"EXACTA"_s, &errorTipoCriterio},
        {u""_s, u"EXACTA"_s, &errorTipoCriterio},
        {u"REMITENTE"_s, u"EXACTA"_s, &errorTipoCriterio},
        {u"ASUNTO"_s, QVariant(), &errorOperadorCriterio},
        {u"ASUNTO"_s, u"PARECIDA"_s, &errorOperadorCriterio},
        {u"DESDE NOMBRE"_s, u"NO EXACTA"_s, nullptr},
        // Written by the filter itself, though the dialog does not offer it.
        {u"ADJUNTO"_s, u"EXACTA"_s, nullptr},
    };
    ConjuntoDatos& t = c().tReglas;
    t.abrir();
    int guardados = 0;
    for (const auto& caso : casos) {
        SCOPED_TRACE((caso.tipo.toString() + u" "_s + caso.operador.toString()).toStdString());
        t.insertar();
        t.establecerValor(u"TIPO"_s, caso.tipo);
        t.establecerValor(u"OPERADOR"_s, caso.operador);
        t.establecerValor(u"DATO"_s, u"x"_s);
        // Only ErrorValidacion is caught, so any other exception fails the test. A refused save
        // must leave the set in Insertando, and cancelar then drops the row.
        if (caso.error) {
            try {
                t.guardar();
                ADD_FAILURE() << "saved";
            } catch (const ErrorValidacion& e) {
                EXPECT_EQ(e.mensaje(), *caso.error);
            }
            EXPECT_EQ(t.estado(), ConjuntoDatos::Estado::Insertando) << "what was typed stays to be mended";
            t.cancelar();
        } else {
            t.guardar();
            ++guardados;
        }
        // The running count goes 0, 0, 0, 0, 0 and then 1 and 2 for the two saved cases.
        EXPECT_EQ(valor(u"select count(*) from criteriosspam"_s).toInt(), guardados);
    }
}

TEST_P(Mantenimiento, MoverseGuardaLoPendienteYEliminarBorra)
{
    cuenta(u"a@a.es"_s, u"pop.a.es"_s);
    cuenta(u"b@b.es"_s, u"pop.a.es"_s);
    ConjuntoDatos& t = c().tCuentas;
    t.abrir();
    // The first row is edited and not saved; siguiente saves it before moving, which is why the
    // database already shows "nuevo".
    t.establecerValor(u"USUARIO"_s, u"nuevo"_s);
    t.siguiente();
    EXPECT_EQ(t.actual(), 1);
    EXPECT_EQ(columna(u"select USUARIO from cuentas order by ID"_s), (QStringList{u"nuevo"_s, u"u"_s}));
    // Deletes the current row, the second account, and leaves the set on row 0, its only remaining
    // row.
    t.eliminar();
    EXPECT_EQ(columna(u"select EMAIL from cuentas"_s), QStringList{u"a@a.es"_s});
    EXPECT_EQ(t.numFilas(), 1);
    EXPECT_EQ(t.actual(), 0);
}

} // namespace
