/*
 * Records which messages have already been announced, so that a message is announced only once
 * across checks and restarts. Each row of `avisados` pairs an account key with a message key, both
 * SHA-256 hex digests, and stores the mark of the last check that saw the message. Each Sentencia
 * holds a server (MySQL) text and an embedded (SQLite) text. Rows are written through a batch as
 * each message is seen; olvidarAvisadosAusentes then drops the rows that carry older marks. The
 * last two functions build the desktop announcement's title and text.
 */
#include "check/AvisosNuevos.h"

#include "core/Equipo.h"
#include "core/TDatosEmail.h"
#include "db/LecturaPreparada.h"
#include "db/LoteSentencias.h"
#include "db/Tmd.h"

#include <QCryptographicHash>

#include <memory>

namespace {

const Sentencia crear(QStringLiteral("CREATE TABLE IF NOT EXISTS avisados (CUENTA CHAR(64) NOT NULL, MENSAJE CHAR(64) NOT NULL, "
                                     "VISTO BIGINT NOT NULL, PRIMARY KEY (CUENTA, MENSAJE)) "
                                     "ENGINE=InnoDB DEFAULT CHARSET=ascii COLLATE=ascii_bin"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS avisados (CUENTA CHAR(64) NOT NULL, MENSAJE CHAR(64) NOT NULL, "
                   "VISTO INTEGER NOT NULL, PRIMARY KEY (CUENTA, MENSAJE))"));
// A new row counts 1; on a server a row written over counts 2 (0 when its mark was already
// this one), while on the embedded database the row is added only when missing and marked after.
const Sentencia anotar(
    QStringLiteral("INSERT INTO avisados (CUENTA, MENSAJE, VISTO) VALUES (:pCuenta, :pMensaje, :pVisto) "
                   "ON DUPLICATE KEY UPDATE VISTO = VALUES(VISTO)"),
    QStringLiteral("INSERT OR IGNORE INTO avisados (CUENTA, MENSAJE, VISTO) VALUES (:pCuenta, :pMensaje, :pVisto)"));
const Sentencia marcar = Sentencia::comun(QStringLiteral("UPDATE avisados SET VISTO = :pVisto WHERE CUENTA = :pCuenta AND MENSAJE = :pMensaje"));
const Sentencia olvidar = Sentencia::comun(QStringLiteral("DELETE FROM avisados WHERE CUENTA = :pCuenta AND VISTO < :pVisto"));

QString resumen(const QString& texto)
{
    // A SHA-256 hex digest is exactly 64 ASCII characters, the width of both key columns.
    return QString::fromLatin1(QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Each workstation announces to its own user: the account is this workstation's.
QString claveCuenta(const QString& servidor, const QString& usuario)
{
    // The workstation identifier keeps separate rows per workstation, so workstations that share
    // one database each announce to their own user.
    return resumen(identificadorEquipo() + QLatin1Char('\n') + servidor + QLatin1Char('\n') + usuario);
}

} // namespace

void asegurarTablaAvisados()
{
    // Once per connection: a server commits whatever is open on a CREATE TABLE.
    const QString tarea = QStringLiteral("tabla de avisados");
    if (md->hechoEnConexion(tarea))
        return;
    md->ejecutar(crear);
    md->anotarHechoEnConexion(tarea, true);
}

QString identidadAviso(const TDatosEmail& d)
{
    // The prefixes keep the kinds of identity apart, so a UIDL "x" and a digest "x" never share a
    // row.
    if (!d.uidl.isEmpty())
        return QStringLiteral("u:") + d.uidl;
    if (!d.huella.isEmpty())
        return QStringLiteral("h:") + d.huella;
    return QStringLiteral("i:") + d.ID;
}

bool anotarAvisado(const QString& servidor, const QString& usuario, const QString& identidad, qint64 marca)
{
    // The batch holds one message's steps. nuevo is set only by the callback, when ejecutar runs.
    LoteSentencias lote;
    bool nuevo = false;
    anadirAvisado(lote, servidor, usuario, identidad, marca, nuevo, {});
    lote.ejecutar();
    return nuevo;
}

void anadirAvisado(LoteSentencias& lote, const QString& servidor, const QString& usuario, const QString& identidad, qint64 marca,
    bool& nuevo, std::function<void(const std::exception&)> fallo)
{
    // Reset first, so that a step that fails or never runs leaves false.
    nuevo = false;
    const QVariantMap p{{QStringLiteral("pCuenta"), claveCuenta(servidor, usuario)},
        {QStringLiteral("pMensaje"), resumen(identidad)}, {QStringLiteral("pVisto"), marca}};
    // A known row is marked only once the look for it went well.
    const auto conocido = std::make_shared<bool>(false);
    lote.anadir({anotar, p,
        [&nuevo, conocido](QSqlQuery& q) {
            // Only 1 means a new row. On MySQL, 2 means an existing row was updated and 0 means
            // its mark was unchanged. On SQLite, 0 means the insert was ignored.
            nuevo = q.numRowsAffected() == 1;
            *conocido = !nuevo;
        },
        fallo});
    // On MySQL the upsert has already written the mark. Elsewhere the marcar step runs only when
    // the condition returns true for a known row.
    if (md->motor() != MotorBD::MySQL)
        lote.anadir({marcar, p, {}, fallo, [conocido] { return *conocido; }});
}

void olvidarAvisadosAusentes(const QString& servidor, const QString& usuario, qint64 marca)
{
    // With marca 1000, a row marked 900 was not seen by this check and is deleted; a row marked
    // 1000 stays.
    md->ejecutar(olvidar, QVariantMap{{QStringLiteral("pCuenta"), claveCuenta(servidor, usuario)}, {QStringLiteral("pVisto"), marca}});
}

QString tituloAvisoNuevos(int cuantos)
{
    // For example, 1 gives "1 E-Mail nuevo" and 3 gives "3 E-Mail nuevos".
    return cuantos == 1 ? QStringLiteral("1 E-Mail nuevo") : QStringLiteral("%1 E-Mail nuevos").arg(cuantos);
}

QString textoAvisoNuevos(const QList<MensajeNuevo>& nuevos)
{
    constexpr int mostrados = 5;
    QStringList lineas;
    for (int i = 0; i < nuevos.size() && i < mostrados; ++i) {
        const MensajeNuevo& m = nuevos[i];
        // With no subject, the sender stands alone on its line.
        lineas << (m.asunto.isEmpty() ? m.remitente : m.remitente + QStringLiteral(": ") + m.asunto);
    }
    // With 7 messages, five lines are followed by "y 2 más"; with 6, by "y 1 más".
    if (nuevos.size() > mostrados)
        lineas << (nuevos.size() - mostrados == 1 ? QStringLiteral("y 1 más")
                                                  : QStringLiteral("y %1 más").arg(nuevos.size() - mostrados));
    return lineas.join(QLatin1Char('\n'));
}
