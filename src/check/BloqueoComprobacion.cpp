#include "check/BloqueoComprobacion.h"

#include "core/Configuracion.h"
#include "core/Rutas.h"

#include <QCryptographicHash>
#include <QDir>

QString BloqueoComprobacion::ruta()
{
    const TConfiguracion& c = configuracion;
    const QString base = c.tipoBDMySQL
        ? c.bdProtocolo + QLatin1Char('@') + c.bdServidor + QLatin1Char(':') + c.bdPuerto + QLatin1Char('/') + c.bdNombre
        : QDir::cleanPath(Rutas::ficheroBDLocal());
    const QByteArray resumen = QCryptographicHash::hash(base.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir::tempPath() + QStringLiteral("/velmoran-comprobacion-") + QString::fromLatin1(resumen) + QStringLiteral(".lock");
}

BloqueoComprobacion::BloqueoComprobacion()
    : bloqueo_(std::make_unique<QLockFile>(ruta()))
{
    // A lock whose owner died is taken over (QLockFile checks the process).
    bloqueo_->setStaleLockTime(0);
    adquirido_ = bloqueo_->tryLock(0);
}
