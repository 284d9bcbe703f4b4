#include "check/ClientePOP3.h"

#include "check/MensajeCorreo.h"
#include "core/Errores.h"

#include <QDeadlineTimer>
#include <QSslSocket>

namespace {

struct Destino {
    QString host;
    quint16 puerto = ClientePOP3::puertoPOP3;
};

Destino separarServidor(const QString& servidor)
{
    Destino d;
    QString texto = servidor.trimmed();
    QString puerto;
    if (texto.startsWith(QLatin1Char('['))) {
        const qsizetype cierre = texto.indexOf(QLatin1Char(']'));
        if (cierre > 0) {
            puerto = texto.mid(cierre + 1);
            texto = texto.mid(1, cierre - 1);
            if (puerto.startsWith(QLatin1Char(':')))
                puerto.remove(0, 1);
        }
    } else if (texto.count(QLatin1Char(':')) == 1) {
        const qsizetype dosPuntos = texto.indexOf(QLatin1Char(':'));
        puerto = texto.mid(dosPuntos + 1);
        texto.truncate(dosPuntos);
    }
    d.host = texto;
    if (!puerto.isEmpty()) {
        bool ok = false;
        const uint n = puerto.toUInt(&ok);
        if (!ok || n == 0 || n > 65535)
            throw ErrorConexion(QStringLiteral("Puerto no válido en el servidor '%1'").arg(servidor));
        d.puerto = static_cast<quint16>(n);
    }
    return d;
}

QByteArray numeroTexto(qint64 numero)
{
    return QByteArray::number(numero);
}

} // namespace

ClientePOP3::ClientePOP3()
    : configuracionSsl_(QSslConfiguration::defaultConfiguration())
{
}

ClientePOP3::~ClientePOP3()
{
    if (socket_)
        socket_->abort();
}

void ClientePOP3::establecerProxy(const QString& servidor, quint16 puerto, const QString& usuario, const QString& contrasena)
{
    proxy_ = QNetworkProxy(QNetworkProxy::Socks5Proxy, servidor, puerto, usuario, contrasena);
}

void ClientePOP3::quitarProxy()
{
    proxy_ = QNetworkProxy(QNetworkProxy::NoProxy);
}

void ClientePOP3::anadirCertificadosCA(const QList<QSslCertificate>& certificados)
{
    configuracionSsl_.addCaCertificates(certificados);
}

bool ClientePOP3::conectado() const
{
    return sesionAbierta_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

bool ClientePOP3::cifrado() const
{
    return conectado() && socket_->isEncrypted();
}

void ClientePOP3::fallar(const QString& mensaje, Fallo tipo)
{
    // After a failed wait the stream is out of step with the server: drop it.
    sesionAbierta_ = false;
    if (socket_)
        socket_->abort();
    bufer_.clear();
    posicion_ = 0;
    if (tipo == Fallo::TiempoAgotado)
        throw ErrorTiempoAgotado(mensaje);
    if (tipo == Fallo::Protocolo)
        throw ErrorProtocolo(mensaje);
    throw ErrorConexion(mensaje);
}

void ClientePOP3::exigirConexion() const
{
    if (!conectado())
        throw ErrorConexion(QStringLiteral("No hay conexión con el servidor POP3"));
}

void ClientePOP3::escribir(const QByteArray& linea)
{
    socket_->write(linea + "\r\n");
    const QDeadlineTimer plazo(tiempoEspera_);
    while (socket_->bytesToWrite() > 0 || socket_->encryptedBytesToWrite() > 0) {
        if (!socket_->waitForBytesWritten(static_cast<int>(plazo.remainingTime()))) {
            if (plazo.hasExpired() || socket_->error() == QAbstractSocket::SocketTimeoutError)
                fallar(QStringLiteral("Tiempo de espera agotado al enviar al servidor POP3"), Fallo::TiempoAgotado);
            fallar(socket_->errorString());
        }
    }
}

QByteArray ClientePOP3::leerLinea()
{
    // Where the search for the line end goes on, so a long line is scanned once.
    qsizetype busqueda = posicion_;
    for (;;) {
        const qsizetype fin = bufer_.indexOf('\n', busqueda);
        if (fin >= 0) {
            QByteArray linea = bufer_.mid(posicion_, fin - posicion_);
            posicion_ = fin + 1;
            // Keep the buffer from growing with what was already read.
            if (posicion_ > 65536 && posicion_ * 2 > bufer_.size()) {
                bufer_.remove(0, posicion_);
                posicion_ = 0;
            }
            if (linea.endsWith('\r'))
                linea.chop(1);
            return linea;
        }
        if (socket_->bytesAvailable() == 0) {
            // Silence longer than the timeout fails like a dropped connection.
            if (!socket_->waitForReadyRead(tiempoEspera_)) {
                if (socket_->error() == QAbstractSocket::SocketTimeoutError)
                    fallar(QStringLiteral("Tiempo de espera agotado esperando al servidor POP3"), Fallo::TiempoAgotado);
                fallar(socket_->state() == QAbstractSocket::ConnectedState
                        ? socket_->errorString()
                        : QStringLiteral("El servidor POP3 ha cerrado la conexión"));
            }
        }
        busqueda = bufer_.size();
        bufer_.append(socket_->readAll());
    }
}

ClientePOP3::Respuesta ClientePOP3::leerRespuesta()
{
    const QByteArray linea = leerLinea();
    Respuesta r;
    if (linea.startsWith("+OK")) {
        r.positiva = true;
        r.texto = linea.mid(3).trimmed();
    } else if (linea.startsWith("-ERR")) {
        r.texto = linea.mid(4).trimmed();
    } else {
        fallar(QStringLiteral("Respuesta no válida del servidor POP3: %1").arg(QString::fromLatin1(linea.left(200))),
            Fallo::Protocolo);
    }
    return r;
}

ClientePOP3::Respuesta ClientePOP3::orden(const QByteArray& linea)
{
    escribir(linea);
    return leerRespuesta();
}

QByteArray ClientePOP3::leerMultilinea()
{
    QByteArray contenido;
    for (;;) {
        QByteArray linea = leerLinea();
        if (linea.startsWith('.')) {
            if (linea.size() == 1)
                return contenido;
            linea.remove(0, 1);
        }
        contenido.append(linea);
        contenido.append("\r\n");
    }
}

void ClientePOP3::iniciarTLS()
{
    socket_->startClientEncryption();
    if (!socket_->waitForEncrypted(tiempoEspera_)) {
        if (socket_->error() == QAbstractSocket::SocketTimeoutError)
            fallar(QStringLiteral("Tiempo de espera agotado al negociar TLS"), Fallo::TiempoAgotado);
        fallar(socket_->errorString());
    }
}

void ClientePOP3::conectar()
{
    if (socket_)
        socket_->abort();
    sesionAbierta_ = false;
    bufer_.clear();
    posicion_ = 0;

    // A line break in the user or the password would reach the server as commands of their own.
    for (const QString* valor : {&usuario_, &contrasena_})
        if (valor->contains(QLatin1Char('\r')) || valor->contains(QLatin1Char('\n')) || valor->contains(QChar(0)))
            throw ErrorProtocolo(QStringLiteral("El usuario o la contraseña contienen saltos de línea"));

    const Destino destino = separarServidor(servidor_);
    socket_ = std::make_unique<QSslSocket>();
    socket_->setProxy(proxy_);
    socket_->setSslConfiguration(configuracionSsl_);
    socket_->setPeerVerifyName(destino.host);

    socket_->connectToHost(destino.host, destino.puerto);
    if (!socket_->waitForConnected(tiempoEspera_)) {
        if (socket_->error() == QAbstractSocket::SocketTimeoutError)
            fallar(QStringLiteral("Tiempo de espera agotado al conectar con %1").arg(servidor_), Fallo::TiempoAgotado);
        fallar(socket_->errorString());
    }
    if (destino.puerto == puertoTLS_)
        iniciarTLS();

    if (!leerRespuesta().positiva)
        fallar(QStringLiteral("El servidor POP3 rechaza la conexión"), Fallo::Protocolo);

    if (!socket_->isEncrypted()) {
        const Respuesta capacidades = orden("CAPA");
        bool ofreceTLS = false;
        if (capacidades.positiva) {
            const QByteArray lista = leerMultilinea();
            for (const QByteArray& c : lista.split('\n'))
                ofreceTLS = ofreceTLS || c.trimmed().toUpper() == "STLS";
        }
        if (ofreceTLS) {
            if (!orden("STLS").positiva)
                fallar(QStringLiteral("El servidor POP3 rechaza STLS"), Fallo::Protocolo);
            iniciarTLS();
        }
    }

    Respuesta r = orden("USER " + usuario_.toUtf8());
    if (r.positiva)
        r = orden("PASS " + contrasena_.toUtf8());
    if (!r.positiva) {
        // The answer tells why; the password itself never reaches a message.
        QString motivo = QString::fromUtf8(r.texto);
        if (!contrasena_.isEmpty())
            motivo.replace(contrasena_, QStringLiteral("***"));
        socket_->abort();
        throw ErrorProtocolo(motivo.isEmpty() ? QStringLiteral("Usuario o contraseña no aceptados") : motivo);
    }
    sesionAbierta_ = true;
}

void ClientePOP3::desconectar() noexcept
{
    if (!socket_)
        return;
    if (conectado()) {
        try {
            // Wait for the answer, bounded like every wait, so the deletions are final.
            orden("QUIT");
        } catch (...) {
        }
    }
    sesionAbierta_ = false;
    if (socket_)
        socket_->abort();
    bufer_.clear();
    posicion_ = 0;
}

int ClientePOP3::contarMensajes()
{
    exigirConexion();
    const Respuesta r = orden("STAT");
    if (!r.positiva)
        throw ErrorProtocolo(QStringLiteral("STAT rechazado: %1").arg(QString::fromUtf8(r.texto)));
    bool ok = false;
    const int n = r.texto.split(' ').value(0).toInt(&ok);
    if (!ok)
        throw ErrorProtocolo(QStringLiteral("Respuesta no válida a STAT: %1").arg(QString::fromLatin1(r.texto.left(200))));
    return n;
}

bool ClientePOP3::recuperarCabecera(qint64 numero, MensajeCorreo& mensaje) noexcept
{
    try {
        if (!conectado())
            return false;
        if (orden("TOP " + numeroTexto(numero) + " 0").positiva) {
            mensaje.cargarCabecera(leerMultilinea());
            return true;
        }
        // TOP is optional in POP3; without it every message would look empty.
        if (orden("RETR " + numeroTexto(numero)).positiva) {
            mensaje.cargar(leerMultilinea());
            return true;
        }
    } catch (...) {
    }
    return false;
}

qint64 ClientePOP3::tamanoMensaje(qint64 numero) noexcept
{
    try {
        if (!conectado())
            return -1;
        const Respuesta r = orden("LIST " + numeroTexto(numero));
        if (!r.positiva)
            return -1;
        const QList<QByteArray> campos = r.texto.simplified().split(' ');
        bool ok = false;
        const qint64 tamano = campos.value(1).toLongLong(&ok);
        return ok ? tamano : -1;
    } catch (...) {
        return -1;
    }
}

bool ClientePOP3::recuperar(qint64 numero, MensajeCorreo& mensaje)
{
    exigirConexion();
    if (!orden("RETR " + numeroTexto(numero)).positiva)
        return false;
    mensaje.cargar(leerMultilinea());
    return true;
}

bool ClientePOP3::eliminar(qint64 numero)
{
    exigirConexion();
    const Respuesta r = orden("DELE " + numeroTexto(numero));
    if (!r.positiva)
        throw ErrorProtocolo(QStringLiteral("DELE %1 rechazado: %2").arg(numero).arg(QString::fromUtf8(r.texto)));
    return true;
}

bool ClientePOP3::sesionActiva() noexcept
{
    if (!conectado())
        return false;
    // Lets the socket take in whatever came since the last answer, its end included.
    socket_->waitForReadyRead(0);
    if (conectado() && socket_->bytesAvailable() == 0 && posicion_ >= bufer_.size())
        return true;
    // Nothing is owed to us between answers: what came is a farewell or noise.
    sesionAbierta_ = false;
    socket_->abort();
    bufer_.clear();
    posicion_ = 0;
    return false;
}
