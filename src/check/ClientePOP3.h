#pragma once
// @short The POP3 client: one blocking session at a time over TCP, TLS or a SOCKS5 proxy.

#include "check/CanalPOP3.h"
#include "check/ColaCanalizada.h"
#include "check/RespuestaPOP3.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <memory>

class MensajeCorreo;
class QSslSocket;

// Every answer is bounded in time and in size (see CanalPOP3). Running out
// of time, a refused or dropped connection and a server that breaks the protocol all
// raise ErrorConexion (ErrorTiempoAgotado, ErrorProtocolo) and leave the client
// disconnected; an answer past its size limit raises ErrorRespuestaExcesiva after
// handing over what was read.
class ClientePOP3 {
public:
    static constexpr int tiempoEsperaPorDefecto = CanalPOP3::tiempoEsperaPorDefecto;
    static constexpr qint64 progresoMinimoPorDefecto = CanalPOP3::progresoMinimoPorDefecto;
    static constexpr int tiempoTotalPorDefecto = CanalPOP3::tiempoTotalPorDefecto;
    // A status line ("+OK ..."); POP3 allows 512 bytes.
    static constexpr qsizetype limiteLineaEstado = 4096;
    // One line of a message header; the standard allows 998 characters.
    static constexpr qsizetype limiteLineaCabecera = 1024 * 1024;
    // The whole header of a message; real ones stay far below.
    static constexpr qsizetype limiteCabecera = 8 * 1024 * 1024;
    // A whole message as retrieved; no real mail reaches it.
    static constexpr qsizetype limiteMensajePorDefecto = 64 * 1024 * 1024;
    // Messages a mailbox may hold to be read: each costs at least a round trip and its
    // identifier in memory, so a count past it is a broken or hostile answer.
    static constexpr qint64 limiteMensajesBuzon = 1000000;
    // One line of the UIDL listing: a number and an identifier of at most 70 characters.
    static constexpr qsizetype limiteLineaUIDL = 128;
    // How often, at most, a network wait lets the window's messages run.
    static constexpr int intervaloAtencion = CanalPOP3::intervaloAtencion;
    static constexpr quint16 puertoPOP3 = 110;
    static constexpr quint16 puertoPOP3S = 995;

    ClientePOP3();
    ~ClientePOP3();
    ClientePOP3(const ClientePOP3&) = delete;
    ClientePOP3& operator=(const ClientePOP3&) = delete;

    // "host", "host:port" or "[v6 address]:port". The TLS port (995) speaks TLS from
    // the start; any other port upgrades with STLS when the server offers it.
    // "pop3s://host:port" speaks TLS from the start on any port.
    void establecerServidor(const QString& servidor) { servidor_ = servidor; }
    QString servidor() const { return servidor_; }
    void establecerUsuario(const QString& usuario) { usuario_ = usuario; }
    QString usuario() const { return usuario_; }
    void establecerContrasena(const QString& contrasena) { contrasena_ = contrasena; }
    // An OAuth 2.0 access token: with one, the session signs in with AUTH XOAUTH2 (or
    // OAUTHBEARER when the server lists only that) instead of USER and PASS, and only
    // over TLS. Empty: USER and PASS again.
    void establecerTokenAcceso(const QString& token) { token_ = token; }
    bool conToken() const { return !token_.isEmpty(); }

    // Makes the socket of each connection. One that comes connected (a test's end of a
    // socket pair) is used as it is; any other is connected to the server. Empty: a new
    // QSslSocket.
    using FabricaSocket = std::function<std::unique_ptr<QSslSocket>()>;
    void establecerFabricaSocket(FabricaSocket fabrica) { fabricaSocket_ = std::move(fabrica); }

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

    // Milliseconds within which an answer must make progress.
    void establecerTiempoEspera(int milisegundos) { canal_.tiempoEspera = milisegundos; }
    int tiempoEspera() const { return canal_.tiempoEspera; }
    // Bytes an unfinished answer must bring within each tiempoEspera().
    void establecerProgresoMinimo(qint64 bytes) { canal_.progresoMinimo = bytes; }
    qint64 progresoMinimo() const { return canal_.progresoMinimo; }
    // Milliseconds an answer, and a message's answers together (between iniciarMensaje and
    // terminarMensaje), may take at most, however steadily the server sends.
    void establecerTiempoTotal(int milisegundos) { canal_.tiempoTotal = milisegundos; }
    int tiempoTotal() const { return canal_.tiempoTotal; }
    void iniciarMensaje() { canal_.iniciarMensaje(); }
    void terminarMensaje() { canal_.terminarMensaje(); }
    // Bytes of a retrieved message (header or whole) kept at most.
    void establecerLimiteMensaje(qsizetype bytes) { limiteMensaje_ = bytes; }
    qsizetype limiteMensaje() const { return limiteMensaje_; }

    // Runs while an answer takes longer than intervaloAtencion ms, once per such interval,
    // so a window stays alive while a server takes its time. Returning false cancels: the connection is
    // dropped (the session is out of step) and ErrorCancelado raised. Empty: waits block.
    void establecerAtencion(std::function<bool()> atencion) { canal_.atencion = std::move(atencion); }
    const std::function<bool()>& atencion() const { return canal_.atencion; }

    // Why a plain server was refused while TLS is required: it names the setting.
    static inline const QString motivoExigirTLS = QStringLiteral(
        "el servidor no ofrece TLS y está marcado «No enviar nunca la contraseña sin cifrar» en Configuración");
    // Why a certificate that could not be verified failed the session, and what the user can do.
    static inline const QString motivoCertificado = QStringLiteral(
        "certificado no válido: si el servidor usa una autoridad propia, indique su fichero PEM en «Certificados de "
        "confianza» (Configuración, Opciones generales)");
    // Refuse to send the user and password over a connection without TLS.
    void establecerExigirTLS(bool exigir) { exigirTLS_ = exigir; }
    // This server offered STLS before: a session that lacks it now is refused (the
    // offer may have been removed on the way).
    void establecerSTLSConocido(bool conocido) { stlsConocido_ = conocido; }
    // The last conectar() upgraded with STLS (true even if the log-in then failed).
    bool negocioSTLS() const { return stlsNegociado_; }
    // The last conectar() got an answer to its greeting, even a refusal (true even if the log-in then failed).
    bool saludoRecibido() const { return saludoRecibido_; }
    // The last conectar() sent USER and PASS (or the token) and the server refused them.
    bool entradaRechazada() const { return entradaRechazada_; }
    // Why a session with a token failed when the server refused the token.
    static inline const QString motivoTokenRechazado = QStringLiteral("el proveedor no acepta el acceso: debe iniciar sesión de nuevo");
    // Why a token was never sent: the connection has no TLS.
    static inline const QString motivoTokenSinTLS = QStringLiteral(
        "el servidor no ofrece TLS: no se envía el token de acceso sin cifrar");
    // The server's certificate, verified, when the last conectar() negotiated TLS; null otherwise.
    const QSslCertificate& certificadoServidor() const { return certificadoServidor_; }
    // Why the last connection failed, in words for the user, when the client knows
    // better than the error's text ("usuario o contraseña rechazados"); empty otherwise.
    const QString& motivoFallo() const { return motivoFallo_; }
    // "host:port" in lower case: the server as the STLS memory knows it.
    static QString identificarServidor(const QString& servidor);
    // Why a server refused USER or PASS, from the response code that opens its answer
    // ("[LOGIN-DELAY]", "[IN-USE]", "[SYS/TEMP]", "[SYS/PERM]", "[AUTH]"), in words for the user.
    static QString motivoRechazoEntrada(const QByteArray& respuesta);
    // Whether that answer refuses the user's credentials themselves (no other code says why).
    static bool rechazoPorCredenciales(const QByteArray& respuesta);
    // The server offered UTF8 in this session, and was asked for it before USER.
    bool modoUTF8() const { return utf8_; }

    bool conectado() const;
    // The session runs over TLS (implicit or after STLS).
    bool cifrado() const;

    // Connects, reads the greeting, upgrades to TLS when possible, sends USER and PASS
    // (or, with a token, AUTH XOAUTH2 or OAUTHBEARER; without TLS the token is never sent).
    void conectar();
    // Ends the session and closes. With no deletion asked in it, politely with QUIT; with
    // deletions asked, the connection is dropped instead, so they do not take effect:
    // only terminarSesion() makes a deletion final. Never raises.
    void desconectar() noexcept;
    // Sends QUIT and waits for its answer: only a +OK makes the session's deletions final.
    // A refusal or a lost connection raises (ErrorProtocolo, ErrorConexion). The client is
    // disconnected afterwards in every case.
    void terminarSesion();
    // Drops the connection without QUIT: nothing deleted in the session takes effect.
    // motivo, when given, becomes ultimoFallo().
    void abandonar(const QString& motivo = {}) noexcept;
    // DELE accepted in the open session; final only once terminarSesion() returns.
    int borradosPendientes() const { return borrados_; }
    // Why the session was last dropped by the client (a broken answer, a lost connection,
    // a wait that ran out), password masked; empty while nothing failed.
    const QString& ultimoFallo() const { return ultimoFallo_; }

    // The server offered PIPELINING (RFC 2449) in this session: its CAPA answer is read
    // before STLS (and again after it) or, on the TLS port, after the greeting.
    bool canaliza() const { return canalizacion_; }
    // With a pipelining server, sends the commands for message numero (TOP n 0, LIST n
    // and, when entero, RETR n) at once, so the server prepares them while the program
    // works; the answers are read when recuperarCabecera, tamanoMensaje, recuperar or
    // recuperarBytes asks for them. Any other command first reads the answers still on
    // their way and keeps them for when they are asked for. Does nothing without
    // PIPELINING or a session, or for a command already on its way or answered.
    // lineas: body lines asked with the header (TOP n lineas), as recuperarCabecera will ask.
    void anticipar(qint64 numero, bool entero, int lineas = 0);

    // STAT: the number of messages; more than limiteMensajesBuzon drops the session and
    // raises ErrorProtocolo.
    int contarMensajes();
    // The server offered UIDL in its capabilities.
    bool ofreceUIDL() const { return uidl_; }
    // UIDL: each message's unique identifier on the server, by number (1 to total); empty
    // when the server refuses. An answer that does not fit (a number out of range or
    // repeated, more lines than messages, a line too long) drops the session and raises
    // ErrorProtocolo.
    QHash<qint64, QByteArray> listarUIDL(int total);
    // TOP n 0 into the message; a server that refuses TOP is asked with RETR instead.
    // False, leaving the message as it was, when both are refused or there is no
    // session; a broken connection or an answer past its limit raises. With lineas, the
    // first lines of the body come too (TOP n lineas) and the message's parts are read
    // as far as they go.
    bool recuperarCabecera(qint64 numero, MensajeCorreo& mensaje, int lineas = 0);
    // The text of the last refusal of TOP and RETR by recuperarCabecera (without "-ERR").
    const QByteArray& ultimaNegativa() const { return ultimaNegativa_; }
    // LIST n: the size in bytes, -1 on any failure of the server or the connection.
    qint64 tamanoMensaje(qint64 numero);
    // RETR n: the whole message. A negative answer gives false and leaves the message
    // as it was; a broken connection raises.
    bool recuperar(qint64 numero, MensajeCorreo& mensaje);
    // RETR n: the message's bytes as the server sends them (lines ended by CR LF, dots
    // unstuffed). False on a negative answer; a broken connection or a message past
    // limiteMensaje() raises.
    bool recuperarBytes(qint64 numero, QByteArray& bytes);
    // DELE n: true on +OK; raises on a negative answer or a broken connection. The
    // message goes only when the session ends with terminarSesion().
    bool eliminar(qint64 numero);

    // Whether the open session can still be used, found without sending anything: a
    // server that has closed it (an idle timeout) or speaks out of turn ends it here.
    bool sesionActiva() noexcept;

private:
    using Respuesta = EstadoPOP3;
    using Multilinea = CuerpoPOP3;
    using Completa = RespuestaPOP3;
    using Fallo = CanalPOP3::Fallo;

    void exigirConexion() const;
    // Drops the connection and raises the error of that kind.
    [[noreturn]] void fallar(const QString& mensaje, Fallo tipo = Fallo::Conexion);
    // Drops the connection without raising.
    void cortar();
    QString ocultarContrasena(QString texto) const;
    static QByteArray respuestaXOAUTH2(const QString& usuario, const QString& token);
    static QByteArray respuestaOAUTHBEARER(const QString& usuario, const QString& token);
    void escribir(const QByteArray& linea);
    // conContinuacion: a "+ " line (a SASL challenge) is an answer too.
    Respuesta leerRespuesta(bool conContinuacion = false);
    // AUTH with the token, after TLS; raises like a refused PASS.
    void autenticarConToken(const QByteArrayList& capacidades);
    // Sends one command and reads its status line (after keeping aside the answers of
    // commands sent ahead, which come first).
    Respuesta orden(const QByteArray& linea, bool conContinuacion = false);
    // The whole answer to TOP, LIST or RETR: kept aside, on its way, or asked for now.
    Completa pedir(const QByteArray& linea);
    // Reads the answer to a command already sent.
    Completa leerCompleta(const QByteArray& linea);
    // CAPA: the capabilities offered, in upper case; none when refused.
    QByteArrayList leerCapacidades();
    // Before a command when no answer is owed: whatever the server sent unasked (an extra
    // line, an answer out of turn) would be taken for the next answer, so the session ends.
    void exigirSinRestos();
    // The lines of a multi-line answer up to ".", un-dot-stuffed, each ended by CR LF.
    // Past a limit it stops, drops the session and says why in exceso. A message that
    // starts with a status line is another answer out of turn: the session ends.
    // limite: bytes of a list (not a message) kept at most; 0 for the usual bound.
    Multilinea leerMultilinea(bool mensaje, qsizetype limite = 0);
    // Reads a message answer into the message; raises ErrorRespuestaExcesiva after
    // loading what was read when the answer went past its limit.
    void cargarMensaje(MensajeCorreo& mensaje, Multilinea& respuesta, bool entero);
    void iniciarTLS();

    QString servidor_;
    QString usuario_;
    QString contrasena_;
    QString token_;
    QNetworkProxy proxy_{QNetworkProxy::NoProxy};
    QSslConfiguration configuracionSsl_;
    qsizetype limiteMensaje_ = limiteMensajePorDefecto;
    bool exigirTLS_ = false;
    bool stlsConocido_ = false;
    bool stlsNegociado_ = false;
    bool saludoRecibido_ = false;
    bool entradaRechazada_ = false;
    QSslCertificate certificadoServidor_;
    QString motivoFallo_;
    quint16 puertoTLS_ = puertoPOP3S;
    FabricaSocket fabricaSocket_;

    CanalPOP3 canal_;
    bool sesionAbierta_ = false;
    bool uidl_ = false;
    bool utf8_ = false;
    static bool ofreceUTF8(const QByteArrayList& capacidades);
    int borrados_ = 0;
    QString ultimoFallo_;
    QByteArray ultimaNegativa_;
    bool canalizacion_ = false;
    ColaCanalizada cola_;
};
