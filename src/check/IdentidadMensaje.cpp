/*
 * Keeps, beside each row of recibidos, a row in identidadrecibidos with the same IDAUTO that holds
 * the message's identifier, UIDL, header digest and the id of the workstation that wrote it. Each
 * Sentencia pairs a server form with an SQLite form of the same statement. Identities are written
 * either for a known row number (guardarIdentidad) or as a batch step right after the insert into
 * recibidos, which takes the connection's last inserted id. Clearing and reading filter by EQUIPO:
 * a row of recibidos counts as this workstation's when its identity names this workstation or when
 * it has no identity at all.
 */
#include "check/IdentidadMensaje.h"

#include "core/Equipo.h"
#include "core/TDatosEmail.h"
#include "core/Errores.h"
#include "db/LecturaPreparada.h"
#include "db/LoteSentencias.h"
#include "db/RegistroSucesos.h"
#include "db/Tmd.h"
#include "spam/Puntuacion.h"

#include <QSqlQuery>

namespace {

// The server form compares with utf8mb4_bin, so IDs match byte for byte; the index on EQUIPO
// serves the per-workstation filters. In SQLite, INTEGER PRIMARY KEY makes IDAUTO the rowid.
const Sentencia crear(QStringLiteral("CREATE TABLE IF NOT EXISTS identidadrecibidos (IDAUTO BIGINT NOT NULL, ID VARCHAR(250), "
                                     "UIDL VARCHAR(70), HUELLA CHAR(64), EQUIPO CHAR(36), PRIMARY KEY (IDAUTO), "
                                     "KEY ix_identidadrecibidos_equipo (EQUIPO)) "
                                     "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS identidadrecibidos (IDAUTO INTEGER PRIMARY KEY, ID VARCHAR(250), "
                   "UIDL VARCHAR(70), HUELLA CHAR(64), EQUIPO CHAR(36))"));

// A row number a peer's rows may reuse: the newest identity wins.
const Sentencia guardar(QStringLiteral("REPLACE INTO identidadrecibidos (IDAUTO, ID, UIDL, HUELLA, EQUIPO) "
                                       "VALUES (:pIdAuto, :pID, :pUidl, :pHuella, :pEquipo)"),
    QStringLiteral("INSERT OR REPLACE INTO identidadrecibidos (IDAUTO, ID, UIDL, HUELLA, EQUIPO) "
                   "VALUES (:pIdAuto, :pID, :pUidl, :pHuella, :pEquipo)"));

// The same for the row just inserted into recibidos on this connection.
const Sentencia guardarUltima(QStringLiteral("REPLACE INTO identidadrecibidos (IDAUTO, ID, UIDL, HUELLA, EQUIPO) "
                                             "VALUES (LAST_INSERT_ID(), :pID, :pUidl, :pHuella, :pEquipo)"),
    QStringLiteral("INSERT OR REPLACE INTO identidadrecibidos (IDAUTO, ID, UIDL, HUELLA, EQUIPO) "
                   "VALUES (last_insert_rowid(), :pID, :pUidl, :pHuella, :pEquipo)"));

// This workstation's rows and the ones no workstation of ours claims.
const Sentencia vaciarRecibidos(QStringLiteral("DELETE r FROM recibidos r LEFT JOIN identidadrecibidos i ON i.IDAUTO = r.IDAUTO "
                                               "WHERE i.IDAUTO IS NULL OR i.EQUIPO = :pEquipo"),
    QStringLiteral("DELETE FROM recibidos WHERE IDAUTO NOT IN (SELECT IDAUTO FROM identidadrecibidos WHERE EQUIPO <> :pEquipo)"));
// Runs after vaciarRecibidos: it drops this workstation's identities and every identity whose row
// of recibidos is gone, including those just deleted.
const Sentencia vaciarIdentidades(
    QStringLiteral("DELETE i FROM identidadrecibidos i LEFT JOIN recibidos r ON r.IDAUTO = i.IDAUTO "
                   "WHERE r.IDAUTO IS NULL OR i.EQUIPO = :pEquipo"),
    QStringLiteral("DELETE FROM identidadrecibidos WHERE EQUIPO = :pEquipo OR IDAUTO NOT IN (SELECT IDAUTO FROM recibidos)"));

// Cuts the identifier the way a value for the ID column of recibidos is cut, so the stored ID
// equals what recibidos holds and the comparison in leerIdentidad matches.
QString comoEnRecibidos(const QString& id)
{
    return Tmd::recortarFila(QStringLiteral("recibidos"), {{QStringLiteral("ID"), id}}).value(QStringLiteral("ID")).toString();
}

} // namespace

void asegurarTablaIdentidad()
{
    // Once per connection: a server commits whatever is open on a CREATE TABLE.
    const QString tarea = QStringLiteral("tabla de identidades");
    // The mark is set only after the CREATE succeeds, so a failed attempt is tried again on the
    // next call.
    if (md->hechoEnConexion(tarea))
        return;
    md->ejecutar(crear);
    md->anotarHechoEnConexion(tarea, true);
}

int vaciarRecibidosDelEquipo()
{
    const QVariantMap equipo{{QStringLiteral("pEquipo"), identificadorEquipo()}};
    // The count covers recibidos only. Rows go first so that the identity cleanup below also finds
    // the identities of the rows just removed.
    const int filas = md->ejecutar(vaciarRecibidos, equipo);
    md->ejecutar(vaciarIdentidades, equipo);
    return filas;
}

QSqlQuery consultarRecibidosDelEquipo()
{
    asegurarTablaIdentidad();
    // When asegurarTablasPuntuacion answers true, a left join adds the learned score (null for
    // rows without one); otherwise the query has no PUNTUACION column.
    const QString puntuacion = asegurarTablasPuntuacion()
        ? QStringLiteral(", p.PUNTUACION from recibidos r left join puntuacionrecibidos p on p.ID = r.ID")
        : QStringLiteral(" from recibidos r");
    // Keeps rows claimed by this workstation and rows with no identity; only rows another
    // workstation claims are left out.
    return md->consultar(QStringLiteral("select r.*") + puntuacion
            + QStringLiteral(" where r.IDAUTO not in (select IDAUTO from identidadrecibidos where EQUIPO <> :pEquipo)"),
        QVariantMap{{QStringLiteral("pEquipo"), identificadorEquipo()}});
}

void guardarIdentidad(qint64 idauto, const TDatosEmail& d)
{
    // The UIDL is cut to 70 characters, the width of its column.
    md->ejecutarPreparada(guardar,
        QVariantMap{{QStringLiteral("pIdAuto"), idauto}, {QStringLiteral("pID"), comoEnRecibidos(d.ID)},
            {QStringLiteral("pUidl"), d.uidl.left(70)}, {QStringLiteral("pHuella"), d.huella},
            {QStringLiteral("pEquipo"), identificadorEquipo()}});
}

void anadirIdentidad(LoteSentencias& lote, const TDatosEmail& d, const qint64& idauto)
{
    // The condition captures idauto by reference, so it reads the value the previous step set when
    // the batch runs, not its value now; idauto must outlive the batch's run. The ID and
    // workstation are taken now.
    lote.anadir({guardarUltima,
        QVariantMap{{QStringLiteral("pID"), comoEnRecibidos(d.ID)}, {QStringLiteral("pUidl"), d.uidl.left(70)},
            {QStringLiteral("pHuella"), d.huella}, {QStringLiteral("pEquipo"), identificadorEquipo()}},
        {},
        [](const std::exception& e) {
            // The row stands; only a later "Eliminar" or viewing must find the message another way.
            sucesoErrorImportante([&] { return QStringLiteral("Error al añadir email recibido: ") + textoError(e); });
        },
        [&idauto] { return idauto > 0; }});
}

std::optional<IdentidadMensaje> leerIdentidad(qint64 idauto, const QString& id)
{
    // Reads the first row for this number only.
    return leerPreparada(QStringLiteral("SELECT ID, UIDL, HUELLA FROM identidadrecibidos WHERE IDAUTO = :pIdAuto"),
        QVariantMap{{QStringLiteral("pIdAuto"), idauto}}, [&](QSqlQuery& q) -> std::optional<IdentidadMensaje> {
            // A different ID means the number now belongs to another message (a peer's REPLACE
            // reused it), so nothing is returned: for example row 57 with ID "a" asked for with ID
            // "b".
            if (!q.next() || q.value(0).toString() != id)
                return std::nullopt;
            return IdentidadMensaje{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
        });
}
