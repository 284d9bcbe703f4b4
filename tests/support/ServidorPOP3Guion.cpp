#include "support/ServidorPOP3Guion.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

struct ServidorPOP3Guion::Estado {
    QList<QByteArrayList> guiones;
    int siguiente = 0;
    mutable QMutex cerrojo;
    QByteArrayList recibido;
    QString errores;
    bool callado = false;
};

namespace {

// One connection walking its script.
class Conexion : public QObject {
public:
    Conexion(QTcpSocket* s, QByteArrayList guion, std::shared_ptr<ServidorPOP3Guion::Estado> estado, QObject* padre)
        : QObject(padre), socket_(s), guion_(std::move(guion)), estado_(std::move(estado))
    {
        socket_->setParent(this);
        QObject::connect(socket_, &QTcpSocket::readyRead, this, [this] { leer(); });
        QObject::connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        avanzar();
    }

private:
    void leer()
    {
        while (socket_->canReadLine()) {
            QByteArray linea = socket_->readLine();
            while (linea.endsWith('\n') || linea.endsWith('\r'))
                linea.chop(1);
            {
                QMutexLocker l(&estado_->cerrojo);
                estado_->recibido << linea;
            }
            if (silencio_ || paso_ >= guion_.size())
                continue;
            const QByteArray esperado = guion_[paso_].mid(3);
            if (linea != esperado) {
                QMutexLocker l(&estado_->cerrojo);
                estado_->errores += QStringLiteral("expected \"%1\", got \"%2\"\n")
                                        .arg(QString::fromUtf8(esperado), QString::fromUtf8(linea));
                socket_->disconnectFromHost();
                return;
            }
            ++paso_;
            avanzar();
        }
    }

    void avanzar()
    {
        while (paso_ < guion_.size()) {
            const QByteArray& p = guion_[paso_];
            if (p.startsWith("S: ")) {
                socket_->write(p.mid(3) + "\r\n");
                ++paso_;
            } else if (p.startsWith("C: ")) {
                return;
            } else if (p.startsWith("PAUSA ")) {
                // The next lines come later: a slow server, not a silent one.
                ++paso_;
                QTimer::singleShot(p.mid(6).toInt(), this, [this] { avanzar(); });
                return;
            } else if (p == "SILENCIO") {
                silencio_ = true;
                ++paso_;
                QMutexLocker l(&estado_->cerrojo);
                estado_->callado = true;
                return;
            } else if (p.startsWith("GOTEO ")) {
                silencio_ = true;
                const QByteArray texto = p.split(' ').mid(2).join(' ');
                auto* reloj = new QTimer(this);
                QObject::connect(reloj, &QTimer::timeout, this, [this, texto, i = qsizetype(0)]() mutable {
                    socket_->write(texto.mid(i++ % texto.size(), 1));
                });
                reloj->start(p.split(' ').value(1).toInt());
                return;
            } else if (p.startsWith("LENTO ")) {
                const QList<QByteArray> campos = p.split(' ');
                const QByteArray linea = campos.mid(3).join(' ') + "\r\n";
                auto* reloj = new QTimer(this);
                QObject::connect(reloj, &QTimer::timeout, this, [this, reloj, linea, n = campos.value(2).toInt()]() mutable {
                    socket_->write(linea);
                    if (--n <= 0) {
                        reloj->stop();
                        ++paso_;
                        avanzar();
                    }
                });
                reloj->start(campos.value(1).toInt());
                return;
            } else if (p.startsWith("SINFIN")) {
                silencio_ = true;
                QByteArray texto = p.mid(p.indexOf(' ') + 1);
                if (p.startsWith("SINFIN+"))
                    texto += "\r\n";
                QByteArray bloque;
                while (bloque.size() < 65536)
                    bloque += texto;
                const auto llenar = [this, bloque] {
                    while (socket_->state() == QAbstractSocket::ConnectedState && socket_->bytesToWrite() < 1024 * 1024)
                        socket_->write(bloque);
                };
                QObject::connect(socket_, &QTcpSocket::bytesWritten, this, llenar);
                llenar();
                return;
            } else {
                // "CERRAR"
                paso_ = static_cast<int>(guion_.size());
            }
        }
        socket_->disconnectFromHost();
    }

    QTcpSocket* socket_;
    QByteArrayList guion_;
    std::shared_ptr<ServidorPOP3Guion::Estado> estado_;
    int paso_ = 0;
    bool silencio_ = false;
};

} // namespace

ServidorPOP3Guion::ServidorPOP3Guion(QList<QByteArrayList> guiones)
    : ServidorPOP3Guion(std::move(guiones), {}, {})
{
}

ServidorPOP3Guion::ServidorPOP3Guion(QList<QByteArrayList> guiones, const QString& certificado, const QString& clave)
    : estado_(std::make_shared<Estado>())
    , tls_(!certificado.isEmpty())
{
    estado_->guiones = std::move(guiones);
    hilo_.start();
    QSemaphore listo;
    QTcpServer* servidor = nullptr;
    if (tls_) {
        auto* seguro = new QSslServer;
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setLocalCertificateChain(QSslCertificate::fromPath(certificado));
        QFile f(clave);
        if (f.open(QIODevice::ReadOnly))
            c.setPrivateKey(QSslKey(f.readAll(), QSsl::Ec));
        c.setPeerVerifyMode(QSslSocket::VerifyNone);
        seguro->setSslConfiguration(c);
        servidor = seguro;
    } else {
        servidor = new QTcpServer;
    }
    servidor->moveToThread(&hilo_);
    auto estado = estado_;
    QMetaObject::invokeMethod(servidor, [this, servidor, estado, &listo] {
        servidor->listen(QHostAddress::LocalHost, 0);
        puerto_ = servidor->serverPort();
        const auto aceptar = [servidor, estado] {
            while (QTcpSocket* s = servidor->nextPendingConnection()) {
                QByteArrayList guion;
                {
                    QMutexLocker l(&estado->cerrojo);
                    if (estado->siguiente < estado->guiones.size())
                        guion = estado->guiones[estado->siguiente++];
                }
                new Conexion(s, guion, estado, servidor);
            }
        };
        // A TLS connection is handed over once its handshake is done.
        QObject::connect(servidor, &QTcpServer::newConnection, servidor, aceptar);
        QObject::connect(servidor, &QTcpServer::pendingConnectionAvailable, servidor, aceptar);
        QObject::connect(&hilo_, &QThread::finished, servidor, &QObject::deleteLater);
        listo.release();
    });
    listo.acquire();
}

ServidorPOP3Guion::~ServidorPOP3Guion()
{
    hilo_.quit();
    hilo_.wait();
}

QString ServidorPOP3Guion::servidor() const
{
    return (tls_ ? QStringLiteral("pop3s://") : QString()) + QStringLiteral("127.0.0.1:%1").arg(puerto_);
}

QByteArrayList ServidorPOP3Guion::recibido() const
{
    QMutexLocker l(&estado_->cerrojo);
    return estado_->recibido;
}

bool ServidorPOP3Guion::callado() const
{
    QMutexLocker l(&estado_->cerrojo);
    return estado_->callado;
}

QString ServidorPOP3Guion::errores() const
{
    QMutexLocker l(&estado_->cerrojo);
    return estado_->errores;
}
