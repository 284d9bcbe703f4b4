#pragma once
// @short The POP3 client: one blocking session at a time over TCP, TLS or a SOCKS5 proxy.

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <memory>

class MensajeCorreo;
class QSslSocket;

// Every wait on the network is bounded by tiempoEspera(); running out of time, a refused
// or dropped connection and a server that breaks the protocol all raise ErrorConexion
// (ErrorTiempoAgotado, ErrorProtocolo) and leave the client disconnected.
class ClientePOP3 {
public:
    static constexpr int tiempoEsperaPorDefecto = 30000;
    static constexpr quint16 puertoPOP3 = 110;
    static constexpr quint16 puertoPOP3S = 995;

    ClientePOP3();
    ~ClientePOP3();
    ClientePOP3(const ClientePOP3&) = delete;
    ClientePOP3& operator=(const ClientePOP3&) = delete;

    // "host", "host:port" or "[v6 address]:port". The TLS port (995) speaks TLS from
    // the start; any other port upgrades with STLS when the server offers it.
    void establecerServidor(const QString& servidor) { servidor_ = servidor; }
    QString servidor() const { return servidor_; }
    void establecerUsuario(const QString& usuario) { usuario_ = usuario; }
    QString usuario() const { return usuario_; }
    void establecerContrasena(const QString& contrasena) { contrasena_ = contrasena; }

    // Routes the next connections through a SOCKS5 proxy (user and password only when
    // the proxy asks for them); quitarProxy goes straight to the server again.
    void establecerProxy(const QString& servidor, quint16 puerto, const QString& usuario = {},
        const QString& contrasena = {});
    void quitarProxy();
    QNetworkProxy proxy() const { return proxy_; }

    // The port that speaks TLS from the start (995 unless changed).
    void establecerPuertoTLS(quint16 puerto) { puertoTLS_ = puerto; }

    // Certificates verified against the system's authorities plus these.
    void anadirCertificadosCA(const QList<QSslCertificate>& certificados);

    // Milliseconds any single network wait may last.
    void establecerTiempoEspera(int milisegundos) { tiempoEspera_ = milisegundos; }
    int tiempoEspera() const { return tiempoEspera_; }

    bool conectado() const;
    // The session runs over TLS (implicit or after STLS).
    bool cifrado() const;

    // Connects, reads the greeting, upgrades to TLS when possible, sends USER and PASS.
    void conectar();
    // Sends QUIT (the server then removes what was marked for deletion) and closes.
    // Never raises.
    void desconectar() noexcept;

    // STAT: the number of messages.
    int contarMensajes();
    // TOP n 0 into the message; a server that refuses TOP is asked with RETR instead.
    // Never raises; false leaves the message as it was.
    bool recuperarCabecera(qint64 numero, MensajeCorreo& mensaje) noexcept;
    // LIST n: the size in bytes, -1 on any failure. Never raises.
    qint64 tamanoMensaje(qint64 numero) noexcept;
    // RETR n: the whole message. A negative answer gives false and leaves the message
    // as it was; a broken connection raises.
    bool recuperar(qint64 numero, MensajeCorreo& mensaje);
    // DELE n: true on +OK; raises on a negative answer or a broken connection.
    bool eliminar(qint64 numero);

    // Whether the open session can still be used, found without sending anything: a
    // server that has closed it (an idle timeout) or speaks out of turn ends it here.
    bool sesionActiva() noexcept;

private:
    struct Respuesta {
        bool positiva = false;
        QByteArray texto; // status line without "+OK"/"-ERR"
    };

    void exigirConexion() const;
    enum class Fallo { Conexion, TiempoAgotado, Protocolo };
    // Drops the connection and raises the error of that kind.
    [[noreturn]] void fallar(const QString& mensaje, Fallo tipo = Fallo::Conexion);
    void escribir(const QByteArray& linea);
    QByteArray leerLinea();
    Respuesta leerRespuesta();
    // Sends one command and reads its status line.
    Respuesta orden(const QByteArray& linea);
    // The lines of a multi-line answer up to ".", un-dot-stuffed, each ended by CR LF.
    QByteArray leerMultilinea();
    void iniciarTLS();

    QString servidor_;
    QString usuario_;
    QString contrasena_;
    QNetworkProxy proxy_{QNetworkProxy::NoProxy};
    QSslConfiguration configuracionSsl_;
    int tiempoEspera_ = tiempoEsperaPorDefecto;
    quint16 puertoTLS_ = puertoPOP3S;

    std::unique_ptr<QSslSocket> socket_;
    bool sesionAbierta_ = false;
    QByteArray bufer_;
    qsizetype posicion_ = 0;
};
