#pragma once
// @short The socket of a POP3 session: every wait bounded in time, every line bounded in size.

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

class QSslSocket;

// Within each tiempoEspera() an answer must bring at least progresoMinimo() bytes or be
// complete, so a slow link still delivers a large message while a server that drips
// bytes does not hold the program; and whatever it brings, an answer (and a message,
// all its commands together) ends within tiempoTotal. Before it raises, the canal runs the owner's alFallar,
// which drops the session and may reword the failure's text (null for a cancel); then
// it raises ErrorConexion, ErrorTiempoAgotado, ErrorProtocolo or ErrorCancelado.
class CanalPOP3 {
public:
    enum class Fallo { Conexion, TiempoAgotado, Protocolo };
    enum class Espera { Lista, Agotada, Fallida };
    // How often, at most, a wait lets the window's messages run.
    static constexpr int intervaloAtencion = 50;
    static constexpr int tiempoEsperaPorDefecto = 30000;
    static constexpr qint64 progresoMinimoPorDefecto = 2048;
    static constexpr int tiempoTotalPorDefecto = 120000;

    explicit CanalPOP3(std::function<void(QString* mensaje)> alFallar);
    ~CanalPOP3();
    CanalPOP3(const CanalPOP3&) = delete;
    CanalPOP3& operator=(const CanalPOP3&) = delete;

    int tiempoEspera = tiempoEsperaPorDefecto;
    qint64 progresoMinimo = progresoMinimoPorDefecto;
    int tiempoTotal = tiempoTotalPorDefecto;
    // See ClientePOP3::establecerAtencion.
    std::function<bool()> atencion;

    // Takes the session's socket; what was read from the one before is dropped.
    void abrir(std::unique_ptr<QSslSocket> socket);
    QSslSocket* socket() const { return socket_.get(); }
    // Drops the connection and what was read from it.
    void cerrar() noexcept;
    [[noreturn]] void fallar(const QString& mensaje, Fallo tipo = Fallo::Conexion);

    // Waits until listo() through the socket's blocking wait esperar(ms) within plazo;
    // with an attention callback, in short turns with the callback run between them.
    Espera esperar(const std::function<bool()>& listo, const std::function<bool(int)>& esperarSocket,
        const QDeadlineTimer& plazo);
    // Runs the attention callback when its interval has passed; a false from it drops
    // the connection and raises ErrorCancelado.
    void atender();
    // A quick answer runs nothing else; one that takes its time lets the window live.
    void reiniciarAtencion() { ultimaAtencion_.start(); }
    // Waits for a connection under way; servidor names it in the failure.
    void esperarConexion(const QString& servidor);
    // Hands bytes to the server, waiting while the kernel's buffer is full.
    void escribir(const QByteArray& bytes);

    // Each answer starts its own progress limit and its total bound.
    void iniciarPlazo();
    // The answers of one message share a total bound too, from here until terminarMensaje.
    void iniciarMensaje() { plazoMensaje_.setRemainingTime(tiempoTotal); }
    void terminarMensaje() { plazoMensaje_ = QDeadlineTimer(QDeadlineTimer::Forever); }
    // One line without its end, as a view into the buffer valid until the next read.
    // A line longer than limite sets *excedida (and reads nothing) or, without it,
    // fails the session.
    QByteArrayView siguienteLinea(qsizetype limite, bool* excedida);
    QByteArray leerLinea(qsizetype limite) { return siguienteLinea(limite, nullptr).toByteArray(); }
    // Whether anything came that has not been read, found without waiting.
    bool hayRestos();
    // The start of what came unread, for a failure's text.
    QByteArray restos(qsizetype bytes) const;
    // After a large message no large buffer is kept.
    void soltarMemoria();

private:
    // Waits for more bytes within the answer's progress limit.
    void recibir();

    std::function<void(QString*)> alFallar_;
    std::unique_ptr<QSslSocket> socket_;
    QByteArray bufer_;
    qsizetype posicion_ = 0;
    // The running answer: when it must have brought progresoMinimo more bytes.
    QDeadlineTimer plazo_;
    qint64 recibidoEnPlazo_ = 0;
    QDeadlineTimer plazoTotal_;
    QDeadlineTimer plazoMensaje_{QDeadlineTimer::Forever};
    QElapsedTimer ultimaAtencion_;
    bool atendiendo_ = false;
};
