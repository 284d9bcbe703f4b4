/*
 * Runs a SOCKS5 relay on its own thread. A QTcpServer listens on a kernel-chosen localhost port,
 * and each accepted connection becomes a Tunel that steps through greeting, optional username and
 * password, the request, then relaying. Every attempted user and requested destination is recorded
 * in the shared Estado under its mutex, so the test thread can read them at any time. The
 * constructor blocks until the server listens, so the port is known once it returns; the
 * destructor stops the thread, and the server and its tunnels are deleted with it.
 */
#include "support/RelevoSocks5.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

// Estado is shared by the relay and every tunnel. Credentials are set before the thread uses them,
// and after that only destinos and usuarios change, always under cerrojo.
struct RelevoSocks5::Estado {
    QString usuario;
    QString contrasena;
    mutable QMutex cerrojo;
    QStringList destinos;
    QStringList usuarios;
};

namespace {

// One client: greeting, authentication, CONNECT, then bytes both ways.
class Tunel : public QObject {
public:
    Tunel(QTcpSocket* cliente, std::shared_ptr<RelevoSocks5::Estado> estado, QObject* padre)
        : QObject(padre), cliente_(cliente), estado_(std::move(estado))
    {
        // The client socket becomes the tunnel's child, and the tunnel is the server's child, so
        // deleting the server deletes them all.
        cliente_->setParent(this);
        QObject::connect(cliente_, &QTcpSocket::readyRead, this, [this] { leerCliente(); });
        QObject::connect(cliente_, &QTcpSocket::disconnected, this, [this] { cerrar(); });
    }

private:
    enum class Fase { Saludo, Autenticacion, Peticion, Conectando, Relevo, Cerrado };

    // Both sockets' disconnected signals and the error paths can call this, so the guard makes it
    // run once. deleteLater waits until the calling slot has returned.
    void cerrar()
    {
        if (fase_ == Fase::Cerrado)
            return;
        fase_ = Fase::Cerrado;
        cliente_->disconnectFromHost();
        if (destino_)
            destino_->disconnectFromHost();
        deleteLater();
    }

    void leerCliente()
    {
        // Input accumulates and the loop handles every complete message in it. A branch that lacks
        // bytes returns and waits for the next readyRead.
        bufer_ += cliente_->readAll();
        for (;;) {
            if (fase_ == Fase::Saludo) {
                // The greeting is version, count, methods: 05 02 00 02 needs 4 bytes. Method 00 is
                // asked when no user is configured, otherwise 02; if it is missing from the list,
                // 05 FF answers and the tunnel closes.
                if (bufer_.size() < 2 || bufer_.size() < 2 + static_cast<uchar>(bufer_[1]))
                    return;
                const QByteArray metodos = bufer_.mid(2, static_cast<uchar>(bufer_[1]));
                bufer_.remove(0, 2 + metodos.size());
                const char pedido = estado_->usuario.isEmpty() ? '\x00' : '\x02';
                if (!metodos.contains(pedido)) {
                    cliente_->write(QByteArray("\x05\xff", 2));
                    cerrar();
                    return;
                }
                cliente_->write(QByteArray("\x05", 1) + pedido);
                fase_ = pedido == '\x02' ? Fase::Autenticacion : Fase::Peticion;
            } else if (fase_ == Fase::Autenticacion) {
                if (bufer_.size() < 2)
                    return;
                // Auth is version, user length, user, password length, password: user "ana" with a
                // 5-byte password needs 3+3+5 = 11 bytes. Every attempt is recorded, right or
                // wrong; the reply is 01 00 or 01 01.
                const int lu = static_cast<uchar>(bufer_[1]);
                if (bufer_.size() < 3 + lu)
                    return;
                const int lc = static_cast<uchar>(bufer_[2 + lu]);
                if (bufer_.size() < 3 + lu + lc)
                    return;
                const QString usuario = QString::fromUtf8(bufer_.mid(2, lu));
                const QString contrasena = QString::fromUtf8(bufer_.mid(3 + lu, lc));
                bufer_.remove(0, 3 + lu + lc);
                {
                    QMutexLocker l(&estado_->cerrojo);
                    estado_->usuarios << usuario;
                }
                const bool bien = usuario == estado_->usuario && contrasena == estado_->contrasena;
                cliente_->write(QByteArray("\x01", 1) + (bien ? '\x00' : '\x01'));
                if (!bien) {
                    cerrar();
                    return;
                }
                fase_ = Fase::Peticion;
            } else if (fase_ == Fase::Peticion) {
                if (bufer_.size() < 5)
                    return;
                // The address type sits at index 3. IPv4 needs 10 bytes, a name 5 plus its length
                // plus 2 (11 letters makes 18), and any other type is read as IPv6 in 22. The port
                // is always the last two bytes, big-endian.
                const char tipo = bufer_[3];
                QString host;
                int largo = 0;
                if (tipo == '\x01') {
                    largo = 4 + 4 + 2;
                    if (bufer_.size() < largo)
                        return;
                    host = QHostAddress(qFromBigEndian<quint32>(bufer_.constData() + 4)).toString();
                } else if (tipo == '\x03') {
                    const int ln = static_cast<uchar>(bufer_[4]);
                    largo = 5 + ln + 2;
                    if (bufer_.size() < largo)
                        return;
                    host = QString::fromLatin1(bufer_.mid(5, ln));
                } else {
                    largo = 4 + 16 + 2;
                    if (bufer_.size() < largo)
                        return;
                    host = QHostAddress(reinterpret_cast<const quint8*>(bufer_.constData() + 4)).toString();
                }
                const quint16 puerto = qFromBigEndian<quint16>(bufer_.constData() + largo - 2);
                bufer_.remove(0, largo);
                {
                    QMutexLocker l(&estado_->cerrojo);
                    estado_->destinos << QStringLiteral("%1:%2").arg(host).arg(puerto);
                }
                fase_ = Fase::Conectando;
                destino_ = new QTcpSocket(this);
                QObject::connect(destino_, &QTcpSocket::connected, this, [this] {
                    cliente_->write(QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
                    fase_ = Fase::Relevo;
                    if (!bufer_.isEmpty())
                        destino_->write(bufer_);
                    bufer_.clear();
                });
                QObject::connect(destino_, &QTcpSocket::readyRead, this, [this] { cliente_->write(destino_->readAll()); });
                QObject::connect(destino_, &QTcpSocket::disconnected, this, [this] { cerrar(); });
                QObject::connect(destino_, &QTcpSocket::errorOccurred, this, [this] {
                    // Only a failure before connecting gets reply code 05; later errors end
                    // through disconnected.
                    if (fase_ == Fase::Conectando) {
                        cliente_->write(QByteArray("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10));
                        cerrar();
                    }
                });
                destino_->connectToHost(host, puerto);
                // While Conectando, new client bytes hit the last branch and stay buffered.
                return;
            } else if (fase_ == Fase::Relevo) {
                destino_->write(bufer_);
                bufer_.clear();
                return;
            } else {
                return;
            }
        }
    }

    QTcpSocket* cliente_;
    QTcpSocket* destino_ = nullptr;
    std::shared_ptr<RelevoSocks5::Estado> estado_;
    Fase fase_ = Fase::Saludo;
    QByteArray bufer_;
};

} // namespace

RelevoSocks5::RelevoSocks5(const QString& usuario, const QString& contrasena)
    : estado_(std::make_shared<Estado>())
{
    estado_->usuario = usuario;
    estado_->contrasena = contrasena;
    // The thread starts first and the server has no parent, so moveToThread is allowed. The lambda
    // runs on the server thread, sets puerto_ there, and release then acquire make that write
    // visible here. listo lives on this stack, which stays valid because the constructor waits.
    hilo_.start();
    QSemaphore listo;
    auto* servidor = new QTcpServer;
    servidor->moveToThread(&hilo_);
    auto estado = estado_;
    QMetaObject::invokeMethod(servidor, [this, servidor, estado, &listo] {
        servidor->listen(QHostAddress::LocalHost, 0);
        puerto_ = servidor->serverPort();
        QObject::connect(servidor, &QTcpServer::newConnection, servidor, [servidor, estado] {
            // The loop drains every pending connection in a single signal.
            while (QTcpSocket* s = servidor->nextPendingConnection())
                new Tunel(s, estado, servidor);
        });
        QObject::connect(&hilo_, &QThread::finished, servidor, &QObject::deleteLater);
        listo.release();
    });
    listo.acquire();
}

RelevoSocks5::~RelevoSocks5()
{
    // quit lets the finished signal delete the server, and its tunnels with it, before wait
    // returns.
    hilo_.quit();
    hilo_.wait();
}

QStringList RelevoSocks5::destinos() const
{
    // The list is copied under the lock, so the caller gets a snapshot.
    QMutexLocker l(&estado_->cerrojo);
    return estado_->destinos;
}

QStringList RelevoSocks5::usuarios() const
{
    QMutexLocker l(&estado_->cerrojo);
    return estado_->usuarios;
}
