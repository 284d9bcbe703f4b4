/*
 * Moves the rows of three tables into their archive tables, empties those tables, and archives
 * spam criteria whose archived applications are old. sentencias holds the SQL for each table: the
 * largest key, the copy, the deletion of the copied rows and the full emptying. The step functions
 * run that SQL through datos(), which raises ErrorBaseDatos when md is null. The action functions
 * at the end ask for confirmation through dialogos(), run the steps under a busy cursor and report
 * counts, and any exception goes to the error box through conCajaDeError. Criteria move in two
 * transactions over the same ID list, copy then delete, with a question between them.
 */
#include "view/Archivo.h"

#include "core/Conversiones.h"
#include "core/Dialogos.h"
#include "core/Errores.h"
#include "core/InterfazPrincipal.h"
#include "db/Tmd.h"
#include "db/Transaccion.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace Archivo {

namespace {

// The copy of a move on MySQL and on SQLite, which takes no parentheses around the select.
SentenciasTabla sentenciasDe(const QString& tabla, const QString& archivo, const QString& clave, const QString& eliminar)
{
    // For the log this yields "select max(ID) from log" and the deletion "delete from log where ID
    // <= :pUltima", so the copy and the deletion bind the same :pUltima.
    const QString seleccion = QStringLiteral("select * from %1 where %2 <= :pUltima").arg(tabla, clave);
    return {Sentencia::comun(QStringLiteral("select max(%1) from %2").arg(clave, tabla)),
        Sentencia(QStringLiteral("insert into %1 (%2)").arg(archivo, seleccion),
            QStringLiteral("insert into %1 %2").arg(archivo, seleccion)),
        Sentencia::comun(QStringLiteral("delete from %1 where %2 <= :pUltima").arg(tabla, clave)),
        Sentencia::comun(eliminar)};
}

QString bloqueIDs()
{
    QStringList marcas;
    // With criteriosPorSentencia at 100 this gives "(?, ?, …, ?)" with 100 positional markers, and
    // porBloques always binds exactly that many values.
    for (int i = 0; i < criteriosPorSentencia; ++i)
        marcas << QStringLiteral("?");
    return QStringLiteral("(") + marcas.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// What the user reads for each table.
struct TextosTabla {
    QString confirmarPaso;
    QString resultadoPaso;
    QString confirmarEliminacion;
    QString resultadoEliminacion;
};

QString confirmacion(const QString& primera, const QString& atencion)
{
    // The box shows the question, a blank line, then " · Atención: " followed by the consequence.
    return primera + QStringLiteral("\n\n · Atención: ") + atencion;
}

const TextosTabla& textos(Tabla tabla)
{
    static const TextosTabla sucesos{
        confirmacion(QStringLiteral("¿Está seguro que desea pasar todos los sucesos actuales al histórico?"),
            QStringLiteral("serán pasados al histórico y eliminados de los sucesos actuales.")),
        QStringLiteral("Se han pasado al histórico %1 sucesos."),
        confirmacion(QStringLiteral("¿Está seguro que desea eliminar todos los sucesos actuales?"),
            QStringLiteral("no serán pasados al histórico.")),
        QStringLiteral("Se han eliminado %1 sucesos.")};
    static const TextosTabla emails{
        confirmacion(QStringLiteral("¿Está seguro que desea pasar todos los emails actuales al histórico?"),
            QStringLiteral("serán pasados al histórico y eliminados de los emails actuales.")),
        QStringLiteral("Se han pasado al histórico %1 emails."),
        confirmacion(QStringLiteral("¿Está seguro que desea eliminar todos los emails actuales?"),
            QStringLiteral("no serán pasados al histórico.")),
        QStringLiteral("Se han eliminado %1 emails.")};
    static const TextosTabla aplicaciones{
        confirmacion(QStringLiteral("¿Está seguro que desea pasar Aplicación Reglas actuales al histórico?"),
            QStringLiteral("serán pasados al histórico y eliminados de los actuales.")),
        QStringLiteral("Se han pasado al histórico %1 aplicación reglas."),
        confirmacion(QStringLiteral("¿Está seguro que desea eliminar todas las reglas aplicadas actuales?"),
            QStringLiteral("no serán pasadas al histórico.")),
        QStringLiteral("Se han eliminado %1 reglas aplicadas.")};
    // Tabla::AplicacionReglas breaks out to the same return that serves any value outside the
    // enum.
    switch (tabla) {
    case Tabla::Sucesos:
        return sucesos;
    case Tabla::Emails:
        return emails;
    case Tabla::AplicacionReglas:
        break;
    }
    return aplicaciones;
}

Tmd& datos()
{
    // It throws rather than returning a null reference, so the action wrappers show a missing
    // connection in the error box like any other database failure.
    if (!md)
        throw ErrorBaseDatos(QStringLiteral("No hay conexión con la base de datos"));
    return *md;
}

// Runs one statement per block of IDs, a shorter last block filled with NULL (which no ID equals).
int porBloques(const Sentencia& sentencia, const QList<qint64>& ids)
{
    int filas = 0;
    // Example: 250 IDs run three statements, binding IDs 0–99, then 100–199, then 200–249 followed
    // by 50 NULLs.
    for (qsizetype inicio = 0; inicio < ids.size(); inicio += criteriosPorSentencia) {
        QVariantList bloque;
        for (qsizetype i = inicio; i < inicio + criteriosPorSentencia; ++i)
            bloque << (i < ids.size() ? QVariant(ids[i]) : QVariant(QMetaType::fromType<qlonglong>()));
        // The total adds up the affected-row counts that ejecutar returns for each block.
        filas += datos().ejecutar(sentencia, bloque);
    }
    return filas;
}

// A failure after the confirmation reaches the user in the error box, as any command's does.
template <typename Paso> void conCajaDeError(Paso&& paso)
{
    // The step stops at the throw, so a result box placed after the failing call inside the step
    // is never shown.
    try {
        paso();
    } catch (const std::exception& e) {
        dialogos().error(mensajeError(e));
    }
}

} // namespace

const SentenciasTabla& sentencias(Tabla tabla)
{
    // Each table's statements are built on the first call; the emails table is keyed on IDAUTO and
    // the other two on ID.
    static const SentenciasTabla sucesos = sentenciasDe(
        QStringLiteral("log"), QStringLiteral("historicolog"), QStringLiteral("ID"), QStringLiteral("DELETE FROM log"));
    static const SentenciasTabla emails = sentenciasDe(QStringLiteral("historico"), QStringLiteral("historicoalm"),
        QStringLiteral("IDAUTO"), QStringLiteral("DELETE FROM historico"));
    static const SentenciasTabla aplicaciones = sentenciasDe(QStringLiteral("aplicacionregla"),
        QStringLiteral("aplicacionreglaalm"), QStringLiteral("ID"), QStringLiteral("DELETE FROM aplicacionregla"));
    switch (tabla) {
    case Tabla::Sucesos:
        return sucesos;
    case Tabla::Emails:
        return emails;
    case Tabla::AplicacionReglas:
        break;
    }
    return aplicaciones;
}

// exists lists each criterion once, however many old applications it has, and order by returns the
// IDs in ascending order.
const Sentencia criteriosSinUso = Sentencia::comun(
    QStringLiteral("select c.ID from criteriosspam c\n"
                   "where exists (select * from aplicacionreglaalm a where a.IDREGLA = c.ID and a.FECHAULTIMA < :pFecha)\n"
                   "order by c.ID"));
// The %1 in both dialects is filled once, at start-up, with the 100-marker block.
const Sentencia copiarCriterios{
    QStringLiteral("insert into criteriosspamalm (select * from criteriosspam where ID in %1)").arg(bloqueIDs()),
    QStringLiteral("insert into criteriosspamalm select * from criteriosspam where ID in %1").arg(bloqueIDs())};
const Sentencia eliminarCriterios =
    Sentencia::comun(QStringLiteral("delete from criteriosspam where ID in %1").arg(bloqueIDs()));

QVariant ultimaClave(Tabla tabla)
{
    QSqlQuery q = datos().consultar(sentencias(tabla).ultimaClave);
    // max over an empty table returns one row holding NULL, so an empty table and a missing row
    // both give a null QVariant.
    return q.next() ? q.value(0) : QVariant();
}

int pasarAlHistorico(Tabla tabla, const QVariant& ultima)
{
    // A null ultima returns before any transaction is opened.
    if (ultima.isNull())
        return 0;
    const SentenciasTabla& s = sentencias(tabla);
    const QVariantMap parametros{{QStringLiteral("pUltima"), ultima.toLongLong()}};
    // Leaving this scope without reaching confirmar, through any of the throws below, undoes the
    // copy.
    Transaccion transaccion;
    const int copiadas = datos().ejecutar(s.copiar, parametros);
    const int borradas = datos().ejecutar(s.borrarCopiadas, parametros);
    // Both statements see the same rows; if the database ever says otherwise, nothing moves.
    if (copiadas != borradas)
        throw ErrorBaseDatos(
            QStringLiteral("No se ha pasado nada al histórico: se copiaron %1 filas y se iban a eliminar %2").arg(copiadas).arg(borradas));
    transaccion.confirmar();
    return borradas;
}

int eliminarActuales(Tabla tabla)
{
    // A single statement, with no transaction and no count check; the database's affected-row
    // count is returned.
    return datos().ejecutar(sentencias(tabla).eliminar);
}

QList<qint64> criteriosSinUsoDesde(const QDate& fecha)
{
    // The date becomes midnight at its start, so "FECHAULTIMA < :pFecha" takes only applications
    // from earlier days.
    QSqlQuery q = datos().consultar(criteriosSinUso, QVariantMap{{QStringLiteral("pFecha"), QDateTime(fecha, QTime(0, 0))}});
    QList<qint64> ids;
    while (q.next())
        ids << q.value(0).toLongLong();
    return ids;
}

namespace {

// All the blocks of one statement take effect together.
int porBloquesEnTransaccion(const Sentencia& sentencia, const QList<qint64>& ids)
{
    // An empty list returns before a transaction is opened, so no statement runs.
    if (ids.isEmpty())
        return 0;
    Transaccion transaccion;
    const int filas = porBloques(sentencia, ids);
    transaccion.confirmar();
    return filas;
}

} // namespace

int copiarCriteriosAlHistorico(const QList<qint64>& ids)
{
    return porBloquesEnTransaccion(copiarCriterios, ids);
}

int eliminarCriteriosCopiados(const QList<qint64>& ids)
{
    return porBloquesEnTransaccion(eliminarCriterios, ids);
}

void pasarTablaAlHistorico(Tabla tabla)
{
    const TextosTabla& t = textos(tabla);
    // Answering No returns before the database is touched, so a missing connection shows no box.
    if (!dialogos().pregunta(t.confirmarPaso))
        return;
    conCajaDeError([&] {
        int movidas = 0;
        {
            CursorOcupado cursor;
            movidas = pasarAlHistorico(tabla, ultimaClave(tabla));
        }
        dialogos().informacion(t.resultadoPaso.arg(movidas));
    });
}

void eliminarTablaActual(Tabla tabla)
{
    const TextosTabla& t = textos(tabla);
    if (!dialogos().pregunta(t.confirmarEliminacion))
        return;
    // No busy cursor is set here; the deletion runs and its count goes straight into the result
    // text.
    conCajaDeError([&] { dialogos().informacion(t.resultadoEliminacion.arg(eliminarActuales(tabla))); });
}

void pasarCriteriosSpamAlHistorico()
{
    if (!dialogos().pregunta(confirmacion(
            QStringLiteral("¿Está seguro que desea pasar los criterios de spam no utilizados al histórico?"),
            QStringLiteral("serán pasados al histórico y eliminados de los actuales."))))
        return;
    conCajaDeError([] {
        // Cancel goes on with the proposed text, today's date.
        const QString hoy = textoFechaCorta(QDate::currentDate());
        QString texto = hoy;
        if (!dialogos().pedirTexto(QStringLiteral("Fecha para eliminar criterios"),
                QStringLiteral("Introduzca la fecha de última utilización del criterio (se eliminarán los criterios "
                               "inferiores a esta fecha de última utilización):"),
                texto))
            texto = hoy;
        const QDate fecha = convertirFecha(texto);

        // The deletion removes exactly the criteria copied, whatever changes while the user answers.
        QList<qint64> ids;
        int copiados = 0;
        {
            CursorOcupado cursor;
            // The copy commits in its own transaction before the next question, so answering No
            // there leaves the criteria both in the archive and in criteriosspam.
            ids = criteriosSinUsoDesde(fecha);
            copiados = copiarCriteriosAlHistorico(ids);
        }
        if (!dialogos().pregunta(QStringLiteral("Se han pasado al histórico %1 criterios de spam. A continuación se "
                                                "procederá a su eliminación ¿desea continuar?")
                                     .arg(copiados)))
            return;
        int eliminados = 0;
        {
            CursorOcupado cursor;
            // The final box reports eliminados, the deletion count, which can differ from the
            // copiados shown in the question.
            eliminados = eliminarCriteriosCopiados(ids);
        }
        dialogos().informacion(QStringLiteral("Se han pasado al histórico %1 criterios de spam.").arg(eliminados));
    });
}

} // namespace Archivo
