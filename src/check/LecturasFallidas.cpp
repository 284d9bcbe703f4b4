/*
 * Counts, per mail account, how often reading each message has failed, keeping the counts in the
 * table lecturasfallidas and a copy in memory. The account (server and user) and each message
 * identity are stored as SHA-256 hex digests, which is why both key columns are CHAR(64). The
 * table must be made with asegurarTablaLecturasFallidas before an object is built, since the
 * constructor reads every count of its account at once. After that, intentos answers from memory
 * alone, while anotar and olvidar write the row first and then the copy.
 */
#include "check/LecturasFallidas.h"

#include "db/LecturaPreparada.h"
#include "db/Tmd.h"

#include <QCryptographicHash>
#include <QSqlQuery>

namespace {

// Each statement comes in two dialects: one with ENGINE and ON DUPLICATE KEY, one with ON
// CONFLICT. The ascii_bin collation compares the hex digests byte for byte.
const Sentencia crear(QStringLiteral("CREATE TABLE IF NOT EXISTS lecturasfallidas (CUENTA CHAR(64) NOT NULL, MENSAJE CHAR(64) NOT "
                                     "NULL, INTENTOS INT NOT NULL, PRIMARY KEY (CUENTA, MENSAJE)) "
                                     "ENGINE=InnoDB DEFAULT CHARSET=ascii COLLATE=ascii_bin"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS lecturasfallidas (CUENTA CHAR(64) NOT NULL, MENSAJE CHAR(64) NOT NULL, "
                   "INTENTOS INTEGER NOT NULL, PRIMARY KEY (CUENTA, MENSAJE))"));
// A single upsert, so a first failure inserts 1 and later ones add 1, with no read beforehand.
const Sentencia anotar(QStringLiteral("INSERT INTO lecturasfallidas (CUENTA, MENSAJE, INTENTOS) VALUES (:pCuenta, :pMensaje, 1) "
                                      "ON DUPLICATE KEY UPDATE INTENTOS = INTENTOS + 1"),
    QStringLiteral("INSERT INTO lecturasfallidas (CUENTA, MENSAJE, INTENTOS) VALUES (:pCuenta, :pMensaje, 1) "
                   "ON CONFLICT (CUENTA, MENSAJE) DO UPDATE SET INTENTOS = INTENTOS + 1"));
const Sentencia olvidar = Sentencia::comun(QStringLiteral("DELETE FROM lecturasfallidas WHERE CUENTA = :pCuenta AND MENSAJE = :pMensaje"));
const Sentencia leer = Sentencia::comun(QStringLiteral("SELECT MENSAJE, INTENTOS FROM lecturasfallidas WHERE CUENTA = :pCuenta"));

QString resumen(const QString& texto)
{
    return QString::fromLatin1(QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

void asegurarTablaLecturasFallidas()
{
    // Once per connection: a server commits whatever is open on a CREATE TABLE.
    const QString tarea = QStringLiteral("tabla de lecturas fallidas");
    if (md->hechoEnConexion(tarea))
        return;
    md->ejecutar(crear);
    md->anotarHechoEnConexion(tarea, true);
}

// The prefixes keep a UIDL and a header digest with the same text from sharing one count.
QString identidadLectura(const QString& uidl, const QString& huella)
{
    if (!uidl.isEmpty())
        return QStringLiteral("u:") + uidl;
    if (!huella.isEmpty())
        return QStringLiteral("h:") + huella;
    return {};
}

LecturasFallidas::LecturasFallidas(const QString& servidor, const QString& usuario)
    : cuenta_(resumen(servidor + QLatin1Char('\n') + usuario))
{
    leerPreparada(leer, QVariantMap{{QStringLiteral("pCuenta"), cuenta_}}, [&](QSqlQuery& q) {
        while (q.next())
            intentos_.insert(q.value(0).toString(), q.value(1).toInt());
    });
}

int LecturasFallidas::intentos(const QString& identidad) const
{
    return identidad.isEmpty() ? 0 : intentos_.value(resumen(identidad));
}

void LecturasFallidas::anotar(const QString& identidad)
{
    // A default-built object has no account, so it records nothing.
    if (identidad.isEmpty() || cuenta_.isEmpty())
        return;
    const QString mensaje = resumen(identidad);
    md->ejecutar(::anotar, QVariantMap{{QStringLiteral("pCuenta"), cuenta_}, {QStringLiteral("pMensaje"), mensaje}});
    // This runs only after the statement did, so when ejecutar raises, memory is left as the table
    // is.
    ++intentos_[mensaje];
}

void LecturasFallidas::olvidar(const QString& identidad)
{
    const QString mensaje = identidad.isEmpty() ? QString() : resumen(identidad);
    // Only messages known to have failed reach the database: an unknown one costs no DELETE.
    if (mensaje.isEmpty() || !intentos_.contains(mensaje))
        return;
    md->ejecutar(::olvidar, QVariantMap{{QStringLiteral("pCuenta"), cuenta_}, {QStringLiteral("pMensaje"), mensaje}});
    intentos_.remove(mensaje);
}
