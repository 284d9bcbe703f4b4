#include "app/InstanciaUnica.h"

#include "core/Rutas.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Only a process of this user counts as the first window.
bool delMismoUsuario(const QLocalSocket& s)
{
    ucred credenciales {};
    socklen_t largo = sizeof credenciales;
    return ::getsockopt(int(s.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credenciales, &largo) == 0
        && credenciales.uid == ::geteuid();
}

const QByteArray peticionMostrar = "mostrar\n";

} // namespace

InstanciaUnica::InstanciaUnica()
{
    const QString ini = QDir::cleanPath(QFileInfo(Rutas::ficheroIni()).absoluteFilePath());
    const QByteArray resumen = QCryptographicHash::hash(ini.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    nombre_ = QStringLiteral("velmoran-ventana-%1-%2").arg(::geteuid()).arg(QString::fromLatin1(resumen));

    // The lock decides, the socket only carries the request: two starts at once cannot both win.
    const QByteArray ruta = QFile::encodeName(ini + QStringLiteral(".ventana.lock"));
    descriptor_ = ::open(ruta.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (descriptor_ < 0)
        return; // a folder that cannot be written: the window runs as before, unguarded
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0)
        return;
    ::close(descriptor_);
    descriptor_ = -1;
    otra_ = true;

    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    // The first window may still be starting: it listens once its window exists.
    for (int intento = 0; intento < 50 && !avisada_; ++intento) {
        socket.connectToServer(nombre_);
        if (socket.waitForConnected(200) && delMismoUsuario(socket)) {
            socket.write(peticionMostrar);
            avisada_ = socket.waitForBytesWritten(2000);
        }
        socket.abort();
        if (!avisada_)
            ::usleep(100 * 1000);
    }
}

InstanciaUnica::~InstanciaUnica()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void InstanciaUnica::escuchar(std::function<void()> alPedirla)
{
    if (descriptor_ < 0)
        return;
    servidor_ = new QLocalServer(this);
    servidor_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!servidor_->listen(nombre_))
        return; // the name taken by someone else: this window still runs, alone by the lock
    connect(servidor_, &QLocalServer::newConnection, this, [this, alPedirla] {
        while (QLocalSocket* s = servidor_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [s, alPedirla] {
                if (s->canReadLine() && s->readLine(64) == peticionMostrar && delMismoUsuario(*s))
                    alPedirla();
                s->disconnectFromServer();
            });
        }
    });
}
