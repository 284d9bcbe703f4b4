#include "check/CanalPOP3.h"

#include "core/Errores.h"

#include <QEventLoop>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>

CanalPOP3::CanalPOP3(std::function<void(QString* mensaje)> alFallar)
    : alFallar_(std::move(alFallar))
{
}

CanalPOP3::~CanalPOP3()
{
    if (socket_)
        socket_->abort();
}

void CanalPOP3::abrir(std::unique_ptr<QSslSocket> socket)
{
    cerrar();
    socket_ = std::move(socket);
}

void CanalPOP3::cerrar() noexcept
{
    if (socket_)
        socket_->abort();
    bufer_.clear();
    bufer_.squeeze();
    posicion_ = 0;
}

void CanalPOP3::fallar(const QString& mensaje, Fallo tipo)
{
    // After a failed wait the stream is out of step with the server: the owner drops it.
    QString texto = mensaje;
    alFallar_(&texto);
    if (tipo == Fallo::TiempoAgotado)
        throw ErrorTiempoAgotado(texto);
    if (tipo == Fallo::Protocolo)
        throw ErrorProtocolo(texto);
    throw ErrorConexion(texto);
}

CanalPOP3::Espera CanalPOP3::esperar(
    const std::function<bool()>& listo, const std::function<bool(int)>& esperarSocket, const QDeadlineTimer& plazo)
{
    for (;;) {
        if (listo())
            return Espera::Lista;
        const qint64 resta = plazo.remainingTime();
        if (resta == 0)
            return Espera::Agotada;
        if (!atencion) {
            if (esperarSocket(static_cast<int>(resta)))
                continue;
            return plazo.hasExpired() || socket_->error() == QAbstractSocket::SocketTimeoutError ? Espera::Agotada
                                                                                                 : Espera::Fallida;
        }
        const bool llego = esperarSocket(static_cast<int>(std::min<qint64>(resta, intervaloAtencion)));
        atender();
        if (llego)
            continue;
        // A turn that ran out is no failure; anything else that stopped the wait is.
        if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState
            || socket_->error() != QAbstractSocket::SocketTimeoutError)
            return Espera::Fallida;
    }
}

void CanalPOP3::atender()
{
    if (!atencion || atendiendo_ || (ultimaAtencion_.isValid() && ultimaAtencion_.elapsed() < intervaloAtencion))
        return;
    ultimaAtencion_.start();
    atendiendo_ = true;
    bool seguir = false;
    try {
        seguir = atencion();
    } catch (...) {
        atendiendo_ = false;
        throw;
    }
    atendiendo_ = false;
    if (!seguir) {
        alFallar_(nullptr);
        throw ErrorCancelado(QStringLiteral("Espera cancelada por el usuario"));
    }
}

void CanalPOP3::esperarConexion(const QString& servidor)
{
    if (!atencion) {
        if (!socket_->waitForConnected(tiempoEspera)) {
            if (socket_->error() == QAbstractSocket::SocketTimeoutError)
                fallar(QStringLiteral("Tiempo de espera agotado al conectar con %1").arg(servidor), Fallo::TiempoAgotado);
            fallar(socket_->errorString());
        }
        return;
    }
    // A blocking wait for the connection gives up the attempt when it runs out, so it
    // cannot be taken in turns: the socket's own events drive it instead.
    const QDeadlineTimer plazo(tiempoEspera);
    for (;;) {
        const QAbstractSocket::SocketState estado = socket_->state();
        if (estado == QAbstractSocket::ConnectedState)
            return;
        if (estado != QAbstractSocket::HostLookupState && estado != QAbstractSocket::ConnectingState)
            fallar(socket_->errorString());
        if (plazo.hasExpired())
            fallar(QStringLiteral("Tiempo de espera agotado al conectar con %1").arg(servidor), Fallo::TiempoAgotado);
        QEventLoop bucle;
        QObject::connect(socket_.get(), &QAbstractSocket::stateChanged, &bucle, &QEventLoop::quit);
        QTimer::singleShot(static_cast<int>(std::min<qint64>(plazo.remainingTime(), intervaloAtencion)), &bucle, &QEventLoop::quit);
        bucle.exec(QEventLoop::ExcludeUserInputEvents);
        atender();
    }
}

void CanalPOP3::escribir(const QByteArray& bytes)
{
    socket_->write(bytes);
    // A command fits the kernel's buffer: handed over at once, it needs no wait.
    socket_->flush();
    if (socket_->bytesToWrite() == 0 && socket_->encryptedBytesToWrite() == 0)
        return;
    const QDeadlineTimer plazo(tiempoEspera);
    const Espera e = esperar([this] { return socket_->bytesToWrite() == 0 && socket_->encryptedBytesToWrite() == 0; },
        [this](int ms) { return socket_->waitForBytesWritten(ms); }, plazo);
    if (e == Espera::Agotada)
        fallar(QStringLiteral("Tiempo de espera agotado al enviar al servidor POP3"), Fallo::TiempoAgotado);
    if (e == Espera::Fallida)
        fallar(socket_->errorString());
}

void CanalPOP3::iniciarPlazo()
{
    plazo_.setRemainingTime(tiempoEspera);
    plazoTotal_.setRemainingTime(tiempoTotal);
    recibidoEnPlazo_ = 0;
}

void CanalPOP3::recibir()
{
    // The wait ends with the answer's progress limit, not with each chunk, so a
    // server that drips a byte now and then cannot hold the program; and a server that
    // keeps up that pace just enough meets the answer's (or the message's) total bound.
    const QDeadlineTimer total = std::min(plazoTotal_, plazoMensaje_);
    const bool porTotal = total < plazo_;
    const auto agotado = [&] {
        if (porTotal)
            fallar(QStringLiteral("Tiempo total agotado esperando al servidor POP3: más de %1 s para una respuesta o un mensaje")
                       .arg(tiempoTotal / 1000.0),
                Fallo::TiempoAgotado);
        fallar(QStringLiteral("Tiempo de espera agotado esperando al servidor POP3"), Fallo::TiempoAgotado);
    };
    const QDeadlineTimer limite = porTotal ? total : plazo_;
    if (limite.hasExpired())
        agotado();
    const Espera e = esperar([this] { return socket_->bytesAvailable() > 0; },
        [this](int ms) { return socket_->waitForReadyRead(ms); }, limite);
    if (e == Espera::Agotada)
        agotado();
    if (e == Espera::Fallida)
        fallar(socket_->state() == QAbstractSocket::ConnectedState ? socket_->errorString()
                                                                   : QStringLiteral("El servidor POP3 ha cerrado la conexión"));
    const QByteArray llegado = socket_->readAll();
    bufer_.append(llegado);
    recibidoEnPlazo_ += llegado.size();
    if (recibidoEnPlazo_ >= progresoMinimo) {
        plazo_.setRemainingTime(tiempoEspera);
        recibidoEnPlazo_ = 0;
    }
}

QByteArrayView CanalPOP3::siguienteLinea(qsizetype limite, bool* excedida)
{
    // Keep the buffer from growing with what was already read.
    if (posicion_ > 65536 && posicion_ * 2 > bufer_.size()) {
        bufer_.remove(0, posicion_);
        posicion_ = 0;
    }
    // Where the search for the line end goes on, so a long line is scanned once.
    qsizetype busqueda = posicion_;
    for (;;) {
        const qsizetype fin = bufer_.indexOf('\n', busqueda);
        // A line that never ends is not kept past its limit (CR LF aside).
        const qsizetype largo = (fin >= 0 ? fin : bufer_.size()) - posicion_;
        if (largo > limite + 1) {
            if (excedida) {
                *excedida = true;
                return {};
            }
            fallar(QStringLiteral("Una línea del servidor POP3 supera %1 bytes").arg(limite), Fallo::Protocolo);
        }
        if (fin >= 0) {
            QByteArrayView linea(bufer_.constData() + posicion_, fin - posicion_);
            posicion_ = fin + 1;
            if (linea.endsWith('\r'))
                linea.chop(1);
            return linea;
        }
        busqueda = bufer_.size();
        recibir();
    }
}

bool CanalPOP3::hayRestos()
{
    // Lets the socket take in what came since the last answer, its end included.
    if (posicion_ >= bufer_.size() && socket_->bytesAvailable() == 0)
        socket_->waitForReadyRead(0);
    return posicion_ < bufer_.size() || socket_->bytesAvailable() > 0;
}

QByteArray CanalPOP3::restos(qsizetype bytes) const
{
    return bufer_.mid(posicion_, bytes) + socket_->peek(bytes);
}

void CanalPOP3::soltarMemoria()
{
    if (bufer_.capacity() > 4 * 1024 * 1024) {
        bufer_ = bufer_.mid(posicion_);
        posicion_ = 0;
    }
}
