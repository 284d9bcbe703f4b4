#include "check/BloqueoComprobacion.h"

#include "core/Configuracion.h"
#include "core/Rutas.h"
#include "db/RegistroSucesos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString motivo(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool mismoFichero(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

QString BloqueoComprobacion::ruta()
{
    if (!configuracion.tipoBDMySQL)
        return QDir::cleanPath(Rutas::ficheroBDLocal()) + QStringLiteral(".comprobacion.lock");
    // A database server is shared by workstations that each take the accounts they read
    // (ArriendoCuenta): the lock keeps one check at a time per workstation and database,
    // whose list of the last check it is.
    const QString ini = QDir::cleanPath(QFileInfo(Rutas::ficheroIni()).absoluteFilePath());
    const QString base = QStringList{ini, configuracion.bdProtocolo.trimmed().toLower(), configuracion.bdServidor.trimmed().toLower(),
        configuracion.bdPuerto.trimmed(), configuracion.bdNombre}
                             .join(QLatin1Char('\n'));
    const QByteArray resumen = QCryptographicHash::hash(base.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QFileInfo(ini).path() + QStringLiteral("/velmoran-comprobacion-") + QString::fromLatin1(resumen)
        + QStringLiteral(".lock");
}

BloqueoComprobacion::BloqueoComprobacion()
    : ruta_(ruta())
{
    const QByteArray ruta = QFile::encodeName(ruta_);
    const char* r = ruta.constData();
    const auto tomar = [&](const QString& que) {
        // The name is unlinked, never followed: a link's target stays as it was.
        if (::unlink(r) != 0 && errno != ENOENT) {
            error_ = QStringLiteral("No se puede crear el bloqueo de comprobación %1: %2 y no se puede quitar (%3)")
                         .arg(ruta_, que, motivo(errno));
            return false;
        }
        aviso_ = QStringLiteral("El bloqueo de comprobación %1 era %2: se ha sustituido").arg(ruta_, que);
        return true;
    };
    // A few rounds at most: each one either takes the lock or removes what was in its way.
    for (int ronda = 0; ronda < 4; ++ronda) {
        const int modo = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        int fd = ::open(r, modo | O_CREAT | O_EXCL, 0600);
        const bool nuevo = fd >= 0;
        if (fd < 0 && errno == EEXIST) {
            fd = ::open(r, modo);
            if (fd < 0 && errno == ENOENT)
                continue; // its holder has just left
        }
        struct stat visto {};
        if (fd < 0) {
            const int e = errno;
            if (::lstat(r, &visto) == 0 && !S_ISDIR(visto.st_mode) && (e == ELOOP || e == EACCES || e == EPERM || e == ENXIO)) {
                if (!tomar(S_ISLNK(visto.st_mode) ? QStringLiteral("un enlace simbólico")
                                                  : QStringLiteral("un fichero que no se puede abrir (%1)").arg(motivo(e))))
                    return;
                continue;
            }
            error_ = QStringLiteral("No se puede crear el bloqueo de comprobación %1: %2").arg(ruta_, motivo(e));
            return;
        }
        if (::fstat(fd, &visto) != 0 || !S_ISREG(visto.st_mode) || visto.st_uid != ::geteuid()) {
            ::close(fd);
            if (!tomar(QStringLiteral("un fichero especial o de otro usuario")))
                return;
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            ::close(fd);
            if (e != EWOULDBLOCK)
                error_ = QStringLiteral("No se puede tomar el bloqueo de comprobación %1: %2").arg(ruta_, motivo(e));
            return;
        }
        // Its last holder may have removed the name meanwhile: the lock must be on the file
        // the name shows now, or a third check would take another one.
        struct stat ahora {};
        if (::lstat(r, &ahora) != 0 || !mismoFichero(ahora, visto)) {
            ::close(fd);
            continue;
        }
        descriptor_ = fd;
        const auto anotar = [&](const QString& texto) { aviso_ += (aviso_.isEmpty() ? QString() : QStringLiteral("; ")) + texto; };
        if (::fchmod(fd, 0600) != 0)
            anotar(QStringLiteral("No se puede proteger el bloqueo de comprobación %1: %2").arg(ruta_, motivo(errno)));
        // What a holder writes is its process number; anything else was left by a power cut or
        // by someone else, and is worth a line in the log.
        char antes[64] = {};
        const ssize_t leidos = ::pread(fd, antes, sizeof antes - 1, 0);
        static const QRegularExpression numero(QStringLiteral("^[0-9]{1,10}\n$"));
        if (!nuevo && (leidos < 0 || !numero.match(QString::fromLatin1(antes, qMax<ssize_t>(leidos, 0))).hasMatch()))
            anotar(QStringLiteral("El bloqueo de comprobación %1 estaba vacío o dañado: se ha tomado").arg(ruta_));
        const QByteArray pid = QByteArray::number(::getpid()) + '\n';
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size())
            anotar(QStringLiteral("No se puede anotar el proceso en el bloqueo de comprobación %1: %2").arg(ruta_, motivo(errno)));
        return;
    }
    error_ = QStringLiteral("No se puede crear el bloqueo de comprobación %1: otro proceso lo cambia sin parar").arg(ruta_);
}

BloqueoComprobacion::~BloqueoComprobacion()
{
    if (descriptor_ < 0)
        return;
    // The name goes while the lock is still held; whoever opened it meanwhile sees it gone and
    // starts again.
    const QByteArray ruta = QFile::encodeName(ruta_);
    struct stat propio {};
    struct stat ahora {};
    if (::fstat(descriptor_, &propio) == 0 && ::lstat(ruta.constData(), &ahora) == 0 && mismoFichero(propio, ahora))
        ::unlink(ruta.constData());
    ::close(descriptor_);
}

void BloqueoComprobacion::registrarAviso() const
{
    if (!aviso_.isEmpty())
        sucesoErrorImportante([&] { return aviso_; });
}
