/*
 * Writes each checked message to the "recibidos" table and to "historico", marks both tables
 * deleted, and rebuilds message data from a stored "recibidos" row. For "recibidos", an insert
 * goes into a LoteSentencias batch, and the row's auto-increment ID reaches the caller through the
 * statement's success callback when the batch runs. For "historico", the write path depends on
 * whether asegurarClaveHistorico has recorded, on this connection, that the unique key on ID
 * exists. If it has, one upsert statement is used. If not, the row is looked up and then updated
 * or inserted straight away, outside any batch. Every ID used to find a history row is trimmed
 * with Tmd::recortarFila, so a look-up matches the text an insert stored.
 */
#include "check/RegistrosCorreo.h"

#include "core/Errores.h"
#include "db/LecturaPreparada.h"
#include "db/LoteSentencias.h"
#include "db/RegistroSucesos.h"
#include "db/Tmd.h"
#include "spam/Puntuacion.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>

namespace {

// Turns a flag into the 'S'/'N' text stored in SPAM and ELIMINADO; the SQL in this file tests
// ELIMINADO against 'S'.
QString marca(bool si)
{
    return si ? QStringLiteral("S") : QStringLiteral("N");
}

// The columns both tables share; a null FECHA stays empty in the row.
QVariantMap fila(const TDatosEmail& d, const TVeredicto& v, const TCuentaCorreo& c, const QDateTime& ahora)
{
    // A QDateTime-typed variant holding no value, so FECHA and FECHAELIMINACION are bound as a
    // date-typed NULL rather than as an untyped invalid variant.
    const QVariant fechaNula(QMetaType::fromType<QDateTime>());
    return {
        {QStringLiteral("ID"), d.ID},
        {QStringLiteral("NUMERO"), d.NUMERO},
        {QStringLiteral("FECHA"), d.FECHA.isValid() ? QVariant(d.FECHA) : fechaNula},
        {QStringLiteral("DESDE"), d.DESDE},
        {QStringLiteral("DESDENOMBRE"), d.DESDENOMBRE},
        {QStringLiteral("ASUNTO"), d.ASUNTO},
        {QStringLiteral("TAMANO"), d.TAMANO},
        {QStringLiteral("PARA"), d.PARA},
        {QStringLiteral("IP"), d.IP},
        {QStringLiteral("ADJUNTO"), d.ADJUNTO},
        {QStringLiteral("DETALLE"), d.DETALLE},
        {QStringLiteral("CONTENIDO1"), d.CONTENIDO1},
        {QStringLiteral("CONTENIDO2"), d.CONTENIDO2},
        {QStringLiteral("CONTENIDO3"), d.CONTENIDO3},
        {QStringLiteral("CONTENIDO4"), d.CONTENIDO4},
        {QStringLiteral("CONTENIDO5"), d.CONTENIDO5},
        {QStringLiteral("CONTENIDO6"), d.CONTENIDO6},
        {QStringLiteral("POP3"), c.POP3},
        {QStringLiteral("SERVIDOR"), c.POP3},
        {QStringLiteral("USUARIO"), c.USUARIO},
        // The password never travels into a message row.
        {QStringLiteral("CONTRASENA"), QString()},
        {QStringLiteral("EMAILPARA"), c.EMAIL},
        {QStringLiteral("SPAM"), marca(v.spam)},
        {QStringLiteral("TIPOREGLA"), v.tipoRegla},
        {QStringLiteral("ELIMINADO"), marca(v.eliminado)},
        {QStringLiteral("FECHAELIMINACION"), v.eliminado ? QVariant(ahora) : fechaNula},
        {QStringLiteral("FECHALECTURA"), ahora},
    };
}

// Both FECHALECTURA and FECHAARCHIVO come from one currentDateTime call, so they hold the same
// moment, milliseconds included.
QVariantMap filaHistorico(const TDatosEmail& d, const TVeredicto& v, const TCuentaCorreo& c)
{
    const QDateTime ahora = QDateTime::currentDateTime();
    QVariantMap f = fila(d, v, c, ahora);
    f.insert(QStringLiteral("FECHAARCHIVO"), ahora);
    return f;
}

// The identifier as the history row keeps it: an insert cuts it to its column, so the
// look-up and the update must look for that same text or a long one is never found.
QString idHistorico(const TDatosEmail& d)
{
    // Passes a one-column row through the same trimming an insert uses, so the ID is cut exactly
    // as it was when stored.
    return Tmd::recortarFila(QStringLiteral("historico"), QVariantMap{{QStringLiteral("ID"), d.ID}})
        .value(QStringLiteral("ID"))
        .toString();
}

void registrarFalloHistorico(const TDatosEmail& d, const std::exception& e)
{
    // The log text is handed over as a lambda and is built only if the lambda is called.
    sucesoErrorImportante([&] {
        return QStringLiteral("Error al intentar insertar el email ") + d.ID + QStringLiteral(" en el Histórico: ") + textoError(e);
    });
}

} // namespace

// Runs a batch holding only this insert; the result stays 0 if the success callback never ran, for
// example after a failed insert that the error callback only logged.
qint64 guardarEmailRecibido(const TDatosEmail& datos, const TVeredicto& veredicto, const TCuentaCorreo& cuenta, QVariantMap* escrita)
{
    LoteSentencias lote;
    qint64 idauto = 0;
    anadirEmailRecibido(lote, datos, veredicto, cuenta, idauto, escrita);
    lote.ejecutar();
    return idauto;
}

void anadirEmailRecibido(LoteSentencias& lote, const TDatosEmail& datos, const TVeredicto& veredicto, const TCuentaCorreo& cuenta,
    qint64& idauto, QVariantMap* escrita)
{
    // The callback captures idauto by reference, so it is set only when the batch runs, and the
    // variable must outlive lote.ejecutar(); until then the caller sees 0.
    idauto = 0;
    // The databases keep whole seconds.
    QDateTime ahora = QDateTime::currentDateTime();
    // Drops the milliseconds, so 10:15:42.731 becomes 10:15:42; the row, and the copy handed back
    // through escrita, then carry the same value the database keeps.
    ahora.setTime(QTime(ahora.time().hour(), ahora.time().minute(), ahora.time().second()));
    // Everything below uses this trimmed map: the statement, its bound values and the copy given
    // to escrita.
    const QVariantMap valores = Tmd::recortarFila(QStringLiteral("recibidos"), fila(datos, veredicto, cuenta, ahora));
    QStringList columnas, marcas;
    // Column names and ":name" placeholders come from the same map in the same sorted key order,
    // so each placeholder binds its own column's value.
    for (auto it = valores.cbegin(); it != valores.cend(); ++it) {
        columnas << it.key();
        marcas << QLatin1Char(':') + it.key();
    }
    lote.anadir({Sentencia::comun(QStringLiteral("insert into recibidos (") + columnas.join(QLatin1Char(',')) + QStringLiteral(") values (")
                     + marcas.join(QLatin1Char(',')) + QLatin1Char(')')),
        valores,
        [&idauto, escrita, valores](QSqlQuery& q) {
            // lastInsertId is the new row's IDAUTO; escrita receives the row as written plus that
            // IDAUTO.
            idauto = q.lastInsertId().toLongLong();
            if (escrita) {
                *escrita = valores;
                escrita->insert(QStringLiteral("IDAUTO"), idauto);
            }
        },
        [](const std::exception& e) {
            // Failure is only logged, so idauto keeps the 0 set above.
            sucesoErrorImportante([&] { return QStringLiteral("Error al añadir email recibido: ") + textoError(e); });
        }});
}

namespace {

// The name under which the connection records that the unique key on historico.ID is in place;
// asegurarClaveHistorico records it, and the write paths check it.
const QString tareaClaveHistorico = QStringLiteral("clave del histórico");

// The columns of a history row that a later reading writes over: all but a recorded deletion.
QVariantMap valoresEncima(QVariantMap valores, const TVeredicto& veredicto)
{
    // A deletion already recorded stays recorded: a later reading of the message (another
    // session that saw it before it went) does not undo it.
    if (!veredicto.eliminado) {
        // For example, a row already marked 'S' that is read again with eliminado false gets its
        // other columns updated, but keeps 'S' and its deletion date.
        valores.remove(QStringLiteral("ELIMINADO"));
        valores.remove(QStringLiteral("FECHAELIMINACION"));
    }
    return valores;
}

// With the key on ID in place, inserting or writing over is one statement.
void anadirEscrituraHistorico(
    LoteSentencias& lote, const TDatosEmail& datos, const TVeredicto& veredicto, const TCuentaCorreo& cuenta, bool& guardado)
{
    // The insert carries the whole trimmed row; only the columns kept by valoresEncima appear in
    // the conflict assignments.
    const QVariantMap fila = Tmd::recortarFila(QStringLiteral("historico"), filaHistorico(datos, veredicto, cuenta));
    const QVariantMap encima = valoresEncima(fila, veredicto);
    QStringList columnas, marcas, mysql, sqlite;
    // VALUES(col) in MySQL and excluded.col in SQLite both stand for the value the conflicting
    // insert carried, so a conflict copies the new values over the old row.
    for (auto it = fila.cbegin(); it != fila.cend(); ++it) {
        columnas << it.key();
        marcas << QLatin1Char(':') + it.key();
        if (encima.contains(it.key())) {
            mysql << it.key() + QStringLiteral(" = VALUES(") + it.key() + QLatin1Char(')');
            sqlite << it.key() + QStringLiteral(" = excluded.") + it.key();
        }
    }
    // The trailing space lets either engine's conflict clause be appended directly.
    const QString insertar = QStringLiteral("INSERT INTO historico (") + columnas.join(QLatin1Char(',')) + QStringLiteral(") VALUES (")
        + marcas.join(QLatin1Char(',')) + QStringLiteral(") ");
    // Reset before queuing: guardado turns true only when the batch runs the statement
    // successfully, and it is captured by reference, so it must outlive the batch run.
    guardado = false;
    // The first text serves MySQL and the second SQLite; ON CONFLICT(ID) relies on the
    // ux_historico_id index. The error callback copies only the ID, so it needs nothing from
    // datos, and it rebuilds a bare TDatosEmail just for the log message.
    lote.anadir({Sentencia(insertar + QStringLiteral("ON DUPLICATE KEY UPDATE ") + mysql.join(QStringLiteral(", ")),
                     insertar + QStringLiteral("ON CONFLICT(ID) DO UPDATE SET ") + sqlite.join(QStringLiteral(", "))),
        fila, [&guardado](QSqlQuery&) { guardado = true; },
        [id = datos.ID](const std::exception& e) {
            TDatosEmail d;
            d.ID = id;
            registrarFalloHistorico(d, e);
        }});
}

} // namespace

void anadirEnHistorico(
    LoteSentencias& lote, const TDatosEmail& datos, const TVeredicto& veredicto, const TCuentaCorreo& cuenta, bool& guardado)
{
    // Without the recorded key, the history row is written right now rather than when the batch
    // runs, so it lands before the batch's other statements.
    if (md->hechoEnConexion(tareaClaveHistorico).value_or(false))
        anadirEscrituraHistorico(lote, datos, veredicto, cuenta, guardado);
    else
        guardado = guardarEnHistorico(datos, veredicto, cuenta);
}

bool guardarEnHistorico(const TDatosEmail& datos, const TVeredicto& veredicto, const TCuentaCorreo& cuenta)
{
    // Same choice as anadirEnHistorico, but in a batch of its own that runs at once.
    if (md->hechoEnConexion(tareaClaveHistorico).value_or(false)) {
        LoteSentencias lote;
        bool guardado = false;
        anadirEscrituraHistorico(lote, datos, veredicto, cuenta, guardado);
        lote.ejecutar();
        return guardado;
    }
    // The look-up uses the trimmed ID, so a long identifier finds its stored row.
    const bool existe = leerPreparada(QStringLiteral("SELECT ID FROM historico WHERE ID = :pID"),
        QVariantMap{{QStringLiteral("pID"), idHistorico(datos)}}, [](QSqlQuery& q) { return q.next(); });
    if (existe)
        return actualizarHistorico(datos, veredicto, cuenta);
    return insertarHistorico(datos, veredicto, cuenta);
}

bool insertarHistorico(const TDatosEmail& datos, const TVeredicto& veredicto, const TCuentaCorreo& cuenta)
{
    try {
        md->tHistorico.insertar(filaHistorico(datos, veredicto, cuenta));
        return true;
    } catch (const std::exception& e) {
        // Another workstation wrote the message's row since it was looked for: the key kept
        // it single, and this one is written over it.
        bool existe = false;
        // Errors from this second look-up are swallowed, so that if nothing is found the original
        // insert error is the one logged.
        try {
            existe = leerPreparada(QStringLiteral("SELECT ID FROM historico WHERE ID = :pID"),
                QVariantMap{{QStringLiteral("pID"), idHistorico(datos)}}, [](QSqlQuery& q) { return q.next(); });
        } catch (const std::exception&) {
        }
        if (existe)
            return actualizarHistorico(datos, veredicto, cuenta);
        registrarFalloHistorico(datos, e);
        return false;
    }
}

bool actualizarHistorico(const TDatosEmail& datos, const TVeredicto& veredicto, const TCuentaCorreo& cuenta)
{
    // Found by the same comparison as the look-up, so a row that was found is always
    // written; IDAUTO stays as it was.
    const QVariantMap valores
        = valoresEncima(Tmd::recortarFila(QStringLiteral("historico"), filaHistorico(datos, veredicto, cuenta)), veredicto);
    // The SET list includes ID itself, given the trimmed ID, the same value :pID matches, so the
    // key never changes. Because valoresEncima may remove the deletion columns, there are two
    // statement texts in practice.
    QStringList asignaciones;
    QVariantMap parametros;
    for (auto it = valores.cbegin(); it != valores.cend(); ++it) {
        asignaciones << it.key() + QStringLiteral(" = :") + it.key();
        parametros.insert(it.key(), it.value());
    }
    // The WHERE parameter is named pID, not ID, so it stays separate from the ID value assigned in
    // the SET list.
    parametros.insert(QStringLiteral("pID"), idHistorico(datos));
    try {
        // The same text for every message (the same columns): kept prepared.
        md->ejecutarPreparada(Sentencia::comun(QStringLiteral("update historico set ") + asignaciones.join(QStringLiteral(", "))
                                  + QStringLiteral(" where ID = :pID")),
            parametros);
        return true;
    } catch (const std::exception& e) {
        registrarFalloHistorico(datos, e);
        return false;
    }
}

void asegurarClaveHistorico()
{
    const QString& tarea = tareaClaveHistorico;
    // The optional tests only whether something is recorded, not its value; this function only
    // ever records true.
    if (md->hechoEnConexion(tarea))
        return;
    const bool sqlite = md->motor() == MotorBD::SQLite;
    // Looks the index up by name: in sqlite_master for SQLite, in information_schema.statistics
    // for the current MySQL database.
    const auto tieneClave = [&] {
        QSqlQuery q = md->consultar(sqlite
                ? QStringLiteral("select count(*) from sqlite_master where type = 'index' and name = 'ux_historico_id'")
                : QStringLiteral("select count(*) from information_schema.statistics where table_schema = database() "
                                 "and table_name = 'historico' and index_name = 'ux_historico_id'"));
        return q.next() && q.value(0).toInt() > 0;
    };
    // Checked again after taking the lock, because another workstation may have built the key
    // while this one waited; GET_LOCK waits up to 30 seconds.
    if (!tieneClave()) {
        // Workstations upgrading at once take turns.
        if (!sqlite)
            md->consultar(QStringLiteral("SELECT GET_LOCK('velmoran-clave-historico', 30)"));
        try {
            if (!tieneClave()) {
                if (sqlite) {
                    // Before duplicates go, every row sharing an ID with a deleted copy gets 'S'
                    // and the latest deletion date. For example, IDAUTO 5 ('N'), 9 ('S', 10:00)
                    // and 12 ('S', 11:00) all become 'S' at 11:00, and row 5, the one that
                    // survives, keeps the deletion.
                    md->ejecutar(QStringLiteral(
                        "UPDATE historico SET ELIMINADO = 'S', FECHAELIMINACION = (SELECT MAX(h.FECHAELIMINACION) FROM historico h "
                        "WHERE h.ID = historico.ID AND h.ELIMINADO = 'S') WHERE COALESCE(ELIMINADO, 'N') <> 'S' "
                        "AND ID IN (SELECT ID FROM historico WHERE ELIMINADO = 'S')"));
                    // Keeps only the smallest IDAUTO for each ID; rows with a NULL ID are left
                    // alone.
                    md->ejecutar(QStringLiteral("DELETE FROM historico WHERE ID IS NOT NULL AND IDAUTO NOT IN "
                                                "(SELECT MIN(IDAUTO) FROM historico WHERE ID IS NOT NULL GROUP BY ID)"));
                    md->ejecutar(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ux_historico_id ON historico (ID)"));
                } else {
                    // MySQL form of the same propagation: every row of an ID with a deleted copy,
                    // including rows already 'S', gets the latest deletion date.
                    md->ejecutar(QStringLiteral(
                        "UPDATE historico h JOIN (SELECT ID, MAX(FECHAELIMINACION) AS FECHA FROM historico WHERE ELIMINADO = 'S' "
                        "GROUP BY ID) s ON s.ID = h.ID SET h.ELIMINADO = 'S', h.FECHAELIMINACION = s.FECHA"));
                    // Only IDs with more than one row are joined, and the join on ID never matches
                    // NULL, so rows with a NULL ID survive, as they do in the SQLite branch.
                    md->ejecutar(QStringLiteral(
                        "DELETE h FROM historico h JOIN (SELECT ID, MIN(IDAUTO) AS PRIMERO FROM historico GROUP BY ID "
                        "HAVING COUNT(*) > 1) d ON d.ID = h.ID AND h.IDAUTO <> d.PRIMERO"));
                    // Building the key fails if duplicates remain; the exception reaches the
                    // handler below.
                    md->ejecutar(QStringLiteral("ALTER TABLE historico ADD UNIQUE KEY ux_historico_id (ID)"));
                }
            }
        } catch (...) {
            // The named lock is released before rethrowing; nothing is recorded, so the next call
            // on this connection tries again.
            if (!sqlite)
                md->consultar(QStringLiteral("SELECT RELEASE_LOCK('velmoran-clave-historico')"));
            throw;
        }
        if (!sqlite)
            md->consultar(QStringLiteral("SELECT RELEASE_LOCK('velmoran-clave-historico')"));
    }
    // Recorded whether the key was just built or was already there, so later writes on this
    // connection use the single upsert.
    md->anotarHechoEnConexion(tarea, true);
}

int marcarEliminado(qint64 idauto, const QString& id, const QDateTime& fecha)
{
    // Only the "recibidos" update count is returned, so 0 means no row has that IDAUTO, whatever
    // happened in "historico".
    const int filas = md->ejecutarPreparada(
        Sentencia::comun(QStringLiteral("UPDATE recibidos SET ELIMINADO = 'S', FECHAELIMINACION = :pFecha WHERE IDAUTO = :pIdAuto")),
        QVariantMap{{QStringLiteral("pFecha"), fecha}, {QStringLiteral("pIdAuto"), idauto}});
    TDatosEmail d;
    d.ID = id;
    md->ejecutarPreparada(
        Sentencia::comun(QStringLiteral("UPDATE historico SET ELIMINADO = 'S', FECHAELIMINACION = :pFecha WHERE ID = :pID")),
        QVariantMap{{QStringLiteral("pFecha"), fecha}, {QStringLiteral("pID"), idHistorico(d)}});
    return filas;
}

QString sentenciaRecibidos()
{
    // Without the score tables, the plain select is used, so rows carry no PUNTUACION column; the
    // left join instead gives NULL for messages without a score.
    if (!asegurarTablasPuntuacion())
        return QStringLiteral("select * from recibidos");
    return QStringLiteral("select r.*, p.PUNTUACION from recibidos r left join puntuacionrecibidos p on p.ID = r.ID");
}

TDatosEmail datosDeRecibido(const QVariantMap& f)
{
    // A missing key yields an empty string, and for the numeric fields 0, so rows from either form
    // of sentenciaRecibidos load.
    const auto t = [&](const char* campo) { return f.value(QLatin1String(campo)).toString(); };
    TDatosEmail m;
    m.NUMERO = f.value(QStringLiteral("NUMERO")).toLongLong();
    m.FECHA = f.value(QStringLiteral("FECHA")).toDateTime();
    m.DESDE = t("DESDE");
    m.DESDENOMBRE = t("DESDENOMBRE");
    m.ASUNTO = t("ASUNTO");
    m.TAMANO = f.value(QStringLiteral("TAMANO")).toDouble();
    m.PARA = t("PARA");
    m.IP = t("IP");
    // "No comprobado" and "No" say that nothing was looked at, not what was found.
    m.ADJUNTO = t("ADJUNTO");
    // Both texts are cleared, so ADJUNTO stays empty when no attachment was looked at.
    if (m.ADJUNTO == QStringLiteral("No comprobado") || m.ADJUNTO == QStringLiteral("No"))
        m.ADJUNTO.clear();
    m.DETALLE = t("DETALLE");
    m.CONTENIDO1 = t("CONTENIDO1");
    m.CONTENIDO2 = t("CONTENIDO2");
    m.CONTENIDO3 = t("CONTENIDO3");
    m.CONTENIDO4 = t("CONTENIDO4");
    m.CONTENIDO5 = t("CONTENIDO5");
    m.CONTENIDO6 = t("CONTENIDO6");
    m.ID = t("ID");
    return m;
}
