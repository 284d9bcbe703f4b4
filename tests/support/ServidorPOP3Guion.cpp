/*
 * Runs scripted POP3 sessions on a thread of its own, where each connection takes the next script
 * from the shared Estado and a Conexion walks it step by step. A Conexion writes server lines,
 * checks client lines and runs timed or endless steps. Connections come either from a QTcpServer
 * or QSslServer listening on a localhost port chosen by the system, or from fabrica(), which makes
 * a Unix socket pair and posts the server's end to the thread's root object. Estado is held
 * through a shared_ptr by the owner, the connections and the factory closures. Its mutex guards
 * the script counter, the received lines, the error text, callado and raiz, which the destructor
 * clears before stopping the thread so later factory calls report an error instead of posting to a
 * deleted object.
 */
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

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include <sys/socket.h>
#include <unistd.h>

struct ServidorPOP3Guion::Estado {
    QList<QByteArrayList> guiones;
    // Index of the next script to hand out; past the end a connection gets an empty script, and
    // Conexion closes an empty script at once.
    int siguiente = 0;
    mutable QMutex cerrojo;
    // Every client line with CR and LF stripped, from all connections in arrival order, including
    // lines read after SILENCIO or after the script ended.
    QByteArrayList recibido;
    QString errores;
    // Lives on the server's thread and owns its connections; null once the server stops.
    QObject* raiz = nullptr;
    // The server's side of TLS from the start.
    std::optional<QSslConfiguration> tls;

    // Locked because the factory runs on the client's thread while the accept handler runs on the
    // server's, and neither may hand out the same script twice.
    QByteArrayList siguienteGuion()
    {
        QMutexLocker l(&cerrojo);
        return siguiente < guiones.size() ? guiones[siguiente++] : QByteArrayList();
    }
    // Set by the first connection that reaches SILENCIO and never reset.
    bool callado = false;
};

namespace {

// One connection walking its script.
class Conexion : public QObject {
public:
    // Takes the socket as a child, so deleteLater on disconnection frees both, and calls avanzar
    // at once so leading S: lines such as the greeting go out before anything is read.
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
        // Only complete lines are handled; a partial line stays buffered until the rest arrives.
        while (socket_->canReadLine()) {
            QByteArray linea = socket_->readLine();
            // Strips any mix of trailing CR and LF, so "QUIT\r\n" and "QUIT\n" compare alike.
            while (linea.endsWith('\n') || linea.endsWith('\r'))
                linea.chop(1);
            {
                QMutexLocker l(&estado_->cerrojo);
                estado_->recibido << linea;
            }
            // After SILENCIO, GOTEO or SINFIN, or once the script is used up, lines are still
            // recorded but no longer checked.
            if (silencio_ || paso_ >= guion_.size())
                continue;
            // mid(3) drops the three-character "C: " prefix of the step being awaited.
            const QByteArray esperado = guion_[paso_].mid(3);
            if (linea != esperado) {
                QMutexLocker l(&estado_->cerrojo);
                estado_->errores += QStringLiteral("expected \"%1\", got \"%2\"\n")
                                        .arg(QString::fromUtf8(esperado), QString::fromUtf8(linea));
                // A mismatch ends the session; the close triggers deleteLater through the
                // disconnected signal, and returning stops reading the remaining lines.
                socket_->disconnectFromHost();
                return;
            }
            ++paso_;
            avanzar();
        }
    }

    // Runs steps until one must wait for the client, a timer or a handshake; running past the last
    // step closes the connection. For example, with "S: +OK", "C: QUIT", "S: +OK bye" it writes
    // +OK and stops at the C: step, and after QUIT arrives it writes the bye line and closes.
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
                // paso_ has already moved past the pause, so the timer resumes at the following
                // step; "PAUSA 500" waits 500 ms.
                QTimer::singleShot(p.mid(6).toInt(), this, [this] { avanzar(); });
                return;
            } else if (p == "TLS") {
                // Right after the +OK to STLS, before the client's handshake is read.
                ++paso_;
                // The cast fails on sockets from the plain QTcpServer, so only TLS servers and
                // factory sockets can run this step.
                auto* seguro = qobject_cast<QSslSocket*>(socket_);
                if (!seguro || !estado_->tls) {
                    QMutexLocker l(&estado_->cerrojo);
                    estado_->errores += QStringLiteral("TLS in a script needs a certificate and the socket factory\n");
                    // break leaves the loop for the disconnect at its end, ending the session.
                    break;
                }
                seguro->setSslConfiguration(*estado_->tls);
                // The script resumes only once the handshake completes.
                QObject::connect(seguro, &QSslSocket::encrypted, this, [this] { avanzar(); });
                seguro->startServerEncryption();
                return;
            } else if (p == "SILENCIO") {
                // Returns without closing, so the connection stays open and reads on without
                // answering.
                silencio_ = true;
                ++paso_;
                QMutexLocker l(&estado_->cerrojo);
                estado_->callado = true;
                return;
            } else if (p.startsWith("GOTEO ")) {
                silencio_ = true;
                // "GOTEO 200 +OK hi" gives the text "+OK hi" and a 200 ms interval; each tick
                // writes byte i modulo the size, so the text cycles with no CR LF.
                const QByteArray texto = p.split(' ').mid(2).join(' ');
                // Parented to the Conexion, so the timer stops when the connection is deleted.
                auto* reloj = new QTimer(this);
                QObject::connect(reloj, &QTimer::timeout, this, [this, texto, i = qsizetype(0)]() mutable {
                    socket_->write(texto.mid(i++ % texto.size(), 1));
                });
                reloj->start(p.split(' ').value(1).toInt());
                return;
            } else if (p.startsWith("LENTO ")) {
                const QList<QByteArray> campos = p.split(' ');
                // "LENTO 100 3 +OK" sends "+OK\r\n" three times, 100 ms apart, and then goes on
                // with the script; a count of zero or less still sends the line once.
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
            } else if (p.startsWith("RELLENO ")) {
                // n bytes of filler lines, made as the client takes them: never held whole.
                const QByteArray linea = QByteArray(76, 'x') + "\r\n";
                QByteArray bloque;
                while (bloque.size() < 65536)
                    bloque += linea;
                // Shared so the copy of llenar stored in the connection and the copy called
                // directly see one counter and one handle.
                auto quedan = std::make_shared<qint64>(p.mid(8).toLongLong());
                auto conexion = std::make_shared<QMetaObject::Connection>();
                const auto llenar = [this, bloque, quedan, conexion] {
                    // Writes only while less than 1 MiB waits unsent, which keeps memory bounded;
                    // bytesWritten calls llenar again for more, and the loop stops if the socket
                    // leaves ConnectedState.
                    while (*quedan > 0 && socket_->state() == QAbstractSocket::ConnectedState && socket_->bytesToWrite() < 1024 * 1024) {
                        const qint64 n = std::min<qint64>(*quedan, bloque.size());
                        socket_->write(bloque.constData(), n);
                        *quedan -= n;
                    }
                    // Clearing the handle after disconnecting makes the step finish only once,
                    // even if llenar runs again.
                    if (*quedan <= 0 && *conexion) {
                        QObject::disconnect(*conexion);
                        *conexion = {};
                        ++paso_;
                        avanzar();
                    }
                };
                *conexion = QObject::connect(socket_, &QTcpSocket::bytesWritten, this, llenar);
                llenar();
                return;
            } else if (p.startsWith("SINFIN")) {
                silencio_ = true;
                // "SINFIN +OK" sends "+OK" over and over, while "SINFIN+ +OK" sends "+OK\r\n" over
                // and over.
                QByteArray texto = p.mid(p.indexOf(' ') + 1);
                if (p.startsWith("SINFIN+"))
                    texto += "\r\n";
                QByteArray bloque;
                // The block holds whole copies only, so no write splits a copy.
                while (bloque.size() < 65536)
                    bloque += texto;
                // Keeps about 1 MiB queued for as long as the connection lives; silencio_ makes
                // client lines be recorded without being checked.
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
        // Reached after the last step, after CERRAR, or after a TLS step that could not start.
        socket_->disconnectFromHost();
    }

    QTcpSocket* socket_;
    QByteArrayList guion_;
    std::shared_ptr<ServidorPOP3Guion::Estado> estado_;
    // Index of the next script step to run.
    int paso_ = 0;
    bool silencio_ = false;
};

// Closes the server's end of a pair unless a socket took it (the server may stop first).
struct Extremo {
    // Set to -1 once a socket owns it; the shared Extremo in fabrica closes the end when the last
    // reference goes, whether or not atenderPar ran.
    int descriptor;
    ~Extremo()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
};

// On the server's thread: the server's end of a socket pair, its handshake first with TLS.
void atenderPar(QObject* raiz, Extremo& extremo, QByteArrayList guion, const std::shared_ptr<ServidorPOP3Guion::Estado>& estado)
{
    // Parented to raiz, so the socket goes with the server even if no Conexion ever takes it.
    auto* s = new QSslSocket(raiz);
    if (!s->setSocketDescriptor(extremo.descriptor)) {
        QMutexLocker l(&estado->cerrojo);
        estado->errores += QStringLiteral("the server's end of the socket pair: %1\n").arg(s->errorString());
        delete s;
        return;
    }
    // The socket now owns the descriptor, so ~Extremo must not close it too.
    extremo.descriptor = -1;
    // The connection starts in plain text when there is no TLS, or when the script switches to TLS
    // itself after STLS.
    if (!estado->tls || guion.contains("TLS")) {
        new Conexion(s, std::move(guion), estado, raiz);
        return;
    }
    // A handshake that fails leaves the socket to raiz, which goes with the server.
    s->setSslConfiguration(*estado->tls);
    // The Conexion is created only after the handshake, so even the greeting is encrypted.
    QObject::connect(s, &QSslSocket::encrypted, raiz, [s, raiz, guion = std::move(guion), estado] { new Conexion(s, guion, estado, raiz); });
    s->startServerEncryption();
}

} // namespace

// An empty certificate leaves tls_ false.
ServidorPOP3Guion::ServidorPOP3Guion(QList<QByteArrayList> guiones, Acceso acceso)
    : ServidorPOP3Guion(std::move(guiones), {}, {}, acceso)
{
}

ServidorPOP3Guion::ServidorPOP3Guion(
    QList<QByteArrayList> guiones, const QString& certificado, const QString& clave, Acceso acceso)
    : estado_(std::make_shared<Estado>())
    , tls_(!certificado.isEmpty())
{
    estado_->guiones = std::move(guiones);
    if (tls_) {
        // The key is read as EC, and an unreadable key file leaves no private key set; VerifyNone
        // means the server asks the client for no certificate.
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setLocalCertificateChain(QSslCertificate::fromPath(certificado));
        QFile f(clave);
        if (f.open(QIODevice::ReadOnly))
            c.setPrivateKey(QSslKey(f.readAll(), QSsl::Ec));
        c.setPeerVerifyMode(QSslSocket::VerifyNone);
        estado_->tls = c;
    }
    // Started first so the queued setup below runs and releases listo.
    hilo_.start();
    if (acceso == Acceso::Fabrica) {
        // Never listened on: it gives each server a name of its own, as settings keyed
        // by server (the STLS memory) expect.
        static std::atomic<int> puertos{0};
        // Cycles through 40000 to 59999 per process; the third factory server in a process gets
        // 40002.
        puerto_ = static_cast<quint16>(40000 + puertos++ % 20000);
        // A bare object on the server thread that parents the factory's sockets and is deleted
        // when the thread finishes.
        auto* raiz = new QObject;
        raiz->moveToThread(&hilo_);
        QObject::connect(&hilo_, &QThread::finished, raiz, &QObject::deleteLater);
        estado_->raiz = raiz;
        return;
    }
    // Blocks the constructor until listen has run on the server thread, so puerto_ is set when the
    // constructor returns.
    QSemaphore listo;
    QTcpServer* servidor = nullptr;
    if (tls_) {
        auto* seguro = new QSslServer;
        seguro->setSslConfiguration(*estado_->tls);
        servidor = seguro;
    } else {
        servidor = new QTcpServer;
    }
    servidor->moveToThread(&hilo_);
    estado_->raiz = servidor;
    auto estado = estado_;
    // Runs on the server thread because the server now belongs to it; capturing listo by reference
    // holds because the constructor waits below, and port 0 lets the system choose the port.
    QMetaObject::invokeMethod(servidor, [this, servidor, estado, &listo] {
        servidor->listen(QHostAddress::LocalHost, 0);
        puerto_ = servidor->serverPort();
        const auto aceptar = [servidor, estado] {
            while (QTcpSocket* s = servidor->nextPendingConnection())
                new Conexion(s, estado->siguienteGuion(), estado, servidor);
        };
        // A TLS connection is handed over once its handshake is done.
        QObject::connect(servidor, &QTcpServer::newConnection, servidor, aceptar);
        // A plain server signals through newConnection and QSslServer hands sockets over only
        // after the handshake; if both signals fire, the second call finds nothing pending, so no
        // socket is taken twice.
        QObject::connect(servidor, &QTcpServer::pendingConnectionAvailable, servidor, aceptar);
        // Deleting the server on finish also deletes its connections, which are its children.
        QObject::connect(&hilo_, &QThread::finished, servidor, &QObject::deleteLater);
        listo.release();
    });
    listo.acquire();
}

// Clearing raiz first makes a factory call that races the shutdown see null and refuse; quit and
// wait then let the deleteLater queued on finish remove raiz and everything under it.
ServidorPOP3Guion::~ServidorPOP3Guion()
{
    {
        QMutexLocker l(&estado_->cerrojo);
        estado_->raiz = nullptr;
    }
    hilo_.quit();
    hilo_.wait();
}

QString ServidorPOP3Guion::servidor() const
{
    // Scripts that start TLS with STLS are reached without it.
    const bool conSTLS = std::any_of(estado_->guiones.cbegin(), estado_->guiones.cend(),
        [](const QByteArrayList& g) { return g.contains("TLS"); });
    return (tls_ && !conSTLS ? QStringLiteral("pop3s://") : QString()) + QStringLiteral("127.0.0.1:%1").arg(puerto_);
}

QByteArrayList ServidorPOP3Guion::recibido() const
{
    // Returns a copy taken under the lock, since the server thread appends while tests read.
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

ClientePOP3::FabricaSocket ServidorPOP3Guion::fabrica() const
{
    // The closure holds its own reference to Estado, so it can still run after the server object
    // is gone; it runs on the caller's thread.
    return [estado = estado_]() -> std::unique_ptr<QSslSocket> {
        const auto fallo = [&estado](const QString& texto) {
            QMutexLocker l(&estado->cerrojo);
            estado->errores += texto + QLatin1Char('\n');
        };
        int par[2];
        // SOCK_CLOEXEC keeps both ends out of any child processes.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0) {
            fallo(QStringLiteral("socketpair failed"));
            return nullptr;
        }
        auto cliente = std::make_unique<QSslSocket>();
        // On failure both ends are closed, the reason goes to errores and no socket is returned.
        if (!cliente->setSocketDescriptor(par[0])) {
            ::close(par[0]);
            ::close(par[1]);
            fallo(QStringLiteral("the client's end of the socket pair: ") + cliente->errorString());
            return nullptr;
        }
        // Scripts go to connections in the order the client asked for them.
        QByteArrayList guion = estado->siguienteGuion();
        // Holding the lock through the post keeps the destructor from clearing raiz between the
        // check and invokeMethod.
        QMutexLocker l(&estado->cerrojo);
        if (!estado->raiz) {
            ::close(par[1]);
            estado->errores += QStringLiteral("a connection asked for after the server stopped\n");
            return nullptr;
        }
        QObject* raiz = estado->raiz;
        auto extremo = std::make_shared<Extremo>(par[1]);
        // Queued to raiz's thread, where atenderPar runs; the client's end is returned at once,
        // and anything the client writes waits in the pair until the server's end is attached.
        QMetaObject::invokeMethod(
            raiz, [raiz, extremo, guion = std::move(guion), estado] { atenderPar(raiz, *extremo, guion, estado); });
        return cliente;
    };
}
