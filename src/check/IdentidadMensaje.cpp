#include "check/IdentidadMensaje.h"

#include "core/TDatosEmail.h"
#include "db/LecturaPreparada.h"
#include "db/Tmd.h"

#include <QSqlQuery>

namespace {

const Sentencia crear(QStringLiteral("CREATE TABLE IF NOT EXISTS identidadrecibidos (IDAUTO BIGINT NOT NULL, ID VARCHAR(250), "
                                     "UIDL VARCHAR(70), HUELLA CHAR(64), PRIMARY KEY (IDAUTO)) "
                                     "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS identidadrecibidos (IDAUTO INTEGER PRIMARY KEY, ID VARCHAR(250), "
                   "UIDL VARCHAR(70), HUELLA CHAR(64))"));

// A row number a peer's rows may reuse: the newest identity wins.
const Sentencia guardar(
    QStringLiteral("REPLACE INTO identidadrecibidos (IDAUTO, ID, UIDL, HUELLA) VALUES (:pIdAuto, :pID, :pUidl, :pHuella)"),
    QStringLiteral("INSERT OR REPLACE INTO identidadrecibidos (IDAUTO, ID, UIDL, HUELLA) VALUES (:pIdAuto, :pID, :pUidl, :pHuella)"));

QString comoEnRecibidos(const QString& id)
{
    return Tmd::recortarFila(QStringLiteral("recibidos"), {{QStringLiteral("ID"), id}}).value(QStringLiteral("ID")).toString();
}

} // namespace

void asegurarTablaIdentidad()
{
    md->ejecutar(crear);
}

void vaciarIdentidades()
{
    md->ejecutar(QStringLiteral("DELETE FROM identidadrecibidos"));
}

void guardarIdentidad(qint64 idauto, const TDatosEmail& d)
{
    md->ejecutarPreparada(guardar,
        QVariantMap{{QStringLiteral("pIdAuto"), idauto}, {QStringLiteral("pID"), comoEnRecibidos(d.ID)},
            {QStringLiteral("pUidl"), d.uidl.left(70)}, {QStringLiteral("pHuella"), d.huella}});
}

std::optional<IdentidadMensaje> leerIdentidad(qint64 idauto, const QString& id)
{
    return leerPreparada(QStringLiteral("SELECT ID, UIDL, HUELLA FROM identidadrecibidos WHERE IDAUTO = :pIdAuto"),
        QVariantMap{{QStringLiteral("pIdAuto"), idauto}}, [&](QSqlQuery& q) -> std::optional<IdentidadMensaje> {
            if (!q.next() || q.value(0).toString() != id)
                return std::nullopt;
            return IdentidadMensaje{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
        });
}
