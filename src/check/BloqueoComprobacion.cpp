#include "check/BloqueoComprobacion.h"

#include "core/Configuracion.h"
#include "core/Rutas.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder where no other user can create the lock first: the session's runtime folder
// when it is this user's own and closed to everyone else, else the program's folder,
// beside the settings and the database.
QString carpetaBloqueo()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    struct stat s {};
    if (xdg.startsWith('/') && ::lstat(xdg.constData(), &s) == 0 && S_ISDIR(s.st_mode) && s.st_uid == ::geteuid()
        && (s.st_mode & 07777) == 0700)
        return QDir::cleanPath(QFile::decodeName(xdg)) + QLatin1Char('/');
    return Rutas::carpeta();
}

} // namespace

QString BloqueoComprobacion::ruta()
{
    // A database server is shared by workstations that each take the accounts they read
    // (ArriendoCuenta): the lock keeps one check at a time per workstation, whose list of
    // the last check it is. The embedded file has one check at a time, whoever runs it.
    const QString base = configuracion.tipoBDMySQL ? QStringLiteral("equipo:") + QDir::cleanPath(Rutas::ficheroIni())
                                                   : QDir::cleanPath(Rutas::ficheroBDLocal());
    const QByteArray resumen = QCryptographicHash::hash(base.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return carpetaBloqueo() + QStringLiteral("velmoran-comprobacion-") + QString::fromLatin1(resumen) + QStringLiteral(".lock");
}

BloqueoComprobacion::BloqueoComprobacion()
    : bloqueo_(std::make_unique<QLockFile>(ruta()))
{
    // A lock whose owner died is taken over (QLockFile checks the process).
    bloqueo_->setStaleLockTime(0);
    adquirido_ = bloqueo_->tryLock(0);
    // Only its user reads who holds it.
    if (adquirido_)
        QFile::setPermissions(bloqueo_->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
