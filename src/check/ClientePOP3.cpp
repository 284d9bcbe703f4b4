/*
 * Speaks POP3 to one server for a mail check: it opens the connection (plain, upgraded with STLS,
 * or TLS from the start), logs in with a password or an OAuth token, then counts, lists, sizes,
 * reads and deletes messages and ends with QUIT. Every command goes through orden or pedir. orden
 * writes one line and reads its status line. pedir first takes an answer the pipelining queue
 * (cola_) already read for a command sent ahead by anticipar, and otherwise sends the command and
 * reads its answer whole. The channel (canal_) holds the socket, deadlines and buffer, and its
 * failure callback cuts the session and keeps the failure text with secrets hidden. conectar must
 * succeed before the message commands, which check conectado first.
 */
#include "check/ClientePOP3.h"

#include "check/MensajeCorreo.h"
#include "core/Errores.h"
#include "core/OcultarSecretos.h"

#include <QSslSocket>

#include <algorithm>

namespace {

struct Destino {
    QString host;
    quint16 puerto = ClientePOP3::puertoPOP3;
    // "pop3s://": TLS from the start, whatever the port.
    bool tlsImplicito = false;
};

Destino separarServidor(const QString& servidor)
{
    Destino d;
    QString texto = servidor.trimmed();
    QString puerto;
    if (texto.startsWith(QStringLiteral("pop3s://"), Qt::CaseInsensitive)) {
        d.tlsImplicito = true;
        d.puerto = ClientePOP3::puertoPOP3S;
        texto = texto.mid(8);
    } else if (texto.startsWith(QStringLiteral("pop3://"), Qt::CaseInsensitive)) {
        texto = texto.mid(7);
    }
    if (texto.endsWith(QLatin1Char('/')))
        texto.chop(1);
    // A bracketed IPv6 literal: what follows "]" is the port, with its colon removed. Without a
    // closing bracket the whole text stays as the host.
    if (texto.startsWith(QLatin1Char('['))) {
        const qsizetype cierre = texto.indexOf(QLatin1Char(']'));
        if (cierre > 0) {
            puerto = texto.mid(cierre + 1);
            texto = texto.mid(1, cierre - 1);
            if (puerto.startsWith(QLatin1Char(':')))
                puerto.remove(0, 1);
        }
    } else if (texto.count(QLatin1Char(':')) == 1) {
        // Exactly one colon means host:port. A bare IPv6 address has several colons and is kept
        // whole as the host with the default port.
        const qsizetype dosPuntos = texto.indexOf(QLatin1Char(':'));
        puerto = texto.mid(dosPuntos + 1);
        texto.truncate(dosPuntos);
    }
    d.host = texto;
    // An empty port, as in "[::1]" or "host:", keeps the scheme's default.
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

// True when CAPA lists UTF8 bare or with arguments, such as "UTF8 USER". leerCapacidades
// uppercases every line, so an exact comparison is enough.
bool ClientePOP3::ofreceUTF8(const QByteArrayList& capacidades)
{
    for (const QByteArray& c : capacidades)
        if (c == "UTF8" || c.startsWith("UTF8 "))
            return true;
    return false;
}

// Decides whether a refused login blames the credentials. Any of the four response codes points at
// timing or the server instead. A reply with none of them, including one with no code at all,
// counts as a credentials refusal.
bool ClientePOP3::rechazoPorCredenciales(const QByteArray& respuesta)
{
    const QByteArray texto = respuesta.trimmed().toUpper();
    for (const char* codigo : {"[LOGIN-DELAY]", "[IN-USE]", "[SYS/TEMP]", "[SYS/PERM]"})
        if (texto.startsWith(codigo))
            return false;
    return true;
}

QString ClientePOP3::motivoRechazoEntrada(const QByteArray& respuesta)
{
    // The response codes a server puts first say what really happened.
    const QByteArray texto = respuesta.trimmed().toUpper();
    // The first three causes are passing ones and say the next check will retry; a permanent
    // server fault and a plain refusal do not say so.
    const QString proxima = QStringLiteral(": se intentará en la próxima comprobación");
    if (texto.startsWith("[LOGIN-DELAY]"))
        return QStringLiteral("el servidor no admite entradas tan seguidas") + proxima;
    if (texto.startsWith("[IN-USE]"))
        return QStringLiteral("el buzón está en uso por otra sesión") + proxima;
    if (texto.startsWith("[SYS/TEMP]"))
        return QStringLiteral("fallo temporal del servidor") + proxima;
    if (texto.startsWith("[SYS/PERM]"))
        return QStringLiteral("fallo del servidor que no se arreglará solo: consulte a su proveedor");
    return QStringLiteral("usuario o contraseña rechazados");
}

QString ClientePOP3::identificarServidor(const QString& servidor)
{
    try {
        const Destino d = separarServidor(servidor);
        return (d.tlsImplicito ? QStringLiteral("pop3s://") : QString()) + d.host.toLower() + QLatin1Char(':') + QString::number(d.puerto);
    } catch (const ErrorVelmoran&) {
        return servidor.trimmed().toLower();
    }
}

// The channel's failure callback runs cortar before it stores the text, so a failure it reports
// also ends the session, and the text passes through ocultarContrasena first. The queue gets
// leerCompleta to read answers to commands sent ahead, and conectado to know whether it may still
// read.
ClientePOP3::ClientePOP3()
    : configuracionSsl_(QSslConfiguration::defaultConfiguration())
    , canal_([this](QString* texto) {
        cortar();
        if (texto) {
            *texto = ocultarContrasena(*texto);
            ultimoFallo_ = *texto;
        }
    })
    , cola_([this](const QByteArray& orden) { return leerCompleta(orden); }, [this] { return conectado(); })
{
}

ClientePOP3::~ClientePOP3() = default;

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
    // Needs both a finished login (sesionAbierta_, set only at the end of conectar) and a
    // connected socket.
    return sesionAbierta_ && canal_.socket() && canal_.socket()->state() == QAbstractSocket::ConnectedState;
}

bool ClientePOP3::cifrado() const
{
    return conectado() && canal_.socket()->isEncrypted();
}

// Also resets borrados_ and empties the pipelining queue, so nothing from a dropped session
// carries into the next one.
void ClientePOP3::cortar()
{
    sesionAbierta_ = false;
    borrados_ = 0;
    canal_.cerrar();
    cola_.vaciar();
}

QString ClientePOP3::ocultarContrasena(QString texto) const
{
    // A server may echo a secret back in any form; a token also inside the SASL answer.
    QStringList secretos{contrasena_, token_};
    // The SASL answers embed the token, so they are built and hidden only when there is one.
    if (!token_.isEmpty())
        secretos << QString::fromLatin1(respuestaXOAUTH2(usuario_, token_).toBase64())
                 << QString::fromLatin1(respuestaOAUTHBEARER(usuario_, token_).toBase64());
    return ocultarSecretos(std::move(texto), secretos);
}

// XOAUTH2 initial response: "user=", the user, ^A, "auth=Bearer " and the token, closed by two ^A.
// The caller sends it base64-encoded.
QByteArray ClientePOP3::respuestaXOAUTH2(const QString& usuario, const QString& token)
{
    return "user=" + usuario.toUtf8() + "\x01" "auth=Bearer " + token.toUtf8() + "\x01\x01";
}

QByteArray ClientePOP3::respuestaOAUTHBEARER(const QString& usuario, const QString& token)
{
    // The GS2 header names the user; "," and "=" in it are escaped.
    QByteArray nombre = usuario.toUtf8();
    // For example, "a=b,c" becomes "a=3Db=2Cc". "=" is replaced first so that the "=" produced by
    // "=2C" is not escaped again.
    nombre.replace("=", "=3D").replace(",", "=2C");
    return "n,a=" + nombre + ",\x01" "auth=Bearer " + token.toUtf8() + "\x01\x01";
}

void ClientePOP3::fallar(const QString& mensaje, Fallo tipo)
{
    canal_.fallar(mensaje, tipo);
}

// Throws ErrorConexion when there is no open session. The message commands call it before they
// write anything.
void ClientePOP3::exigirConexion() const
{
    if (!conectado())
        throw ErrorConexion(QStringLiteral("No hay conexión con el servidor POP3"));
}

void ClientePOP3::escribir(const QByteArray& linea)
{
    canal_.escribir(linea + "\r\n");
}

// Reads one status line within a fresh deadline and the status-line limit. "+OK" and "-ERR" give a
// positive or negative answer with the rest as text. A bare "+" or "+ text" is a SASL challenge
// only when conContinuacion is set. Anything else is a protocol failure that quotes at most 200
// bytes.
ClientePOP3::Respuesta ClientePOP3::leerRespuesta(bool conContinuacion)
{
    canal_.iniciarPlazo();
    const QByteArray linea = canal_.leerLinea(limiteLineaEstado);
    Respuesta r;
    if (linea.startsWith("+OK")) {
        r.positiva = true;
        r.texto = linea.mid(3).trimmed();
    } else if (linea.startsWith("-ERR")) {
        r.texto = linea.mid(4).trimmed();
    } else if (conContinuacion && (linea == "+" || linea.startsWith("+ "))) {
        r.continuacion = true;
        r.texto = linea.mid(1).trimmed();
    } else {
        fallar(QStringLiteral("Respuesta no válida del servidor POP3: %1").arg(QString::fromLatin1(linea.left(200))),
            Fallo::Protocolo);
    }
    return r;
}

// Answers still owed to pipelined commands are read and set aside first, so the next line read
// belongs to this command. If reading them dropped the session, exigirConexion throws instead of
// writing to a closed socket.
ClientePOP3::Respuesta ClientePOP3::orden(const QByteArray& linea, bool conContinuacion)
{
    if (!cola_.sinPendientes()) {
        cola_.apartarTodas();
        // One of them went past its limit and dropped the session.
        exigirConexion();
    }
    // With nothing owed, any buffered bytes here were not asked for and are reported as a protocol
    // failure.
    exigirSinRestos();
    canal_.reiniciarAtencion();
    escribir(linea);
    return leerRespuesta(conContinuacion);
}

// Checks only when no pipelined answers are owed, since until then buffered bytes may be those
// answers on their way. At most 80 bytes are quoted.
void ClientePOP3::exigirSinRestos()
{
    if (!cola_.sinPendientes())
        return;
    if (canal_.hayRestos()) {
        const QByteArray resto = canal_.restos(80);
        fallar(QStringLiteral("El servidor POP3 envía lo que nadie ha pedido: %1").arg(QString::fromLatin1(resto.left(80)).trimmed()),
            Fallo::Protocolo);
    }
}

// With PIPELINING, sends ahead "TOP n lines" and "LIST n", plus "RETR n" when the message is read
// whole. The queue remembers them, so pedir later takes the answers in order. For example,
// anticipar(7, true, 20) queues "TOP 7 20", "LIST 7" and "RETR 7". Without PIPELINING or a session
// it does nothing, and pedir sends each command itself. A negative line count is sent as 0.
void ClientePOP3::anticipar(qint64 numero, bool entero, int lineasCuerpo)
{
    if (!canalizacion_ || !conectado())
        return;
    exigirSinRestos();
    const QByteArray n = numeroTexto(numero);
    QByteArrayList lineas{"TOP " + n + " " + QByteArray::number(std::max(lineasCuerpo, 0)), "LIST " + n};
    if (entero)
        lineas << "RETR " + n;
    const QByteArray envio = cola_.encolar(lineas);
    if (!envio.isEmpty())
        canal_.escribir(envio);
}

// A refused CAPA gives an empty list, so pipelining, UIDL, UTF8 and STLS then all count as absent.
// Each line is trimmed and uppercased before the contains checks.
QByteArrayList ClientePOP3::leerCapacidades()
{
    QByteArrayList capacidades;
    if (!orden("CAPA").positiva)
        return capacidades;
    // Read as a non-message answer, so its total is capped by limiteLineaCabecera. An oversized
    // list is a protocol failure.
    const Multilinea lista = leerMultilinea(false);
    if (!lista.exceso.isEmpty())
        fallar(lista.exceso, Fallo::Protocolo);
    for (const QByteArray& c : lista.contenido.split('\n'))
        capacidades << c.trimmed().toUpper();
    return capacidades;
}

// Reads the status line, and the dot-terminated body only for a positive TOP or RETR. Every other
// command it serves has a one-line answer. The queue uses it too for answers to commands sent
// ahead.
ClientePOP3::Completa ClientePOP3::leerCompleta(const QByteArray& linea)
{
    canal_.reiniciarAtencion();
    Completa c;
    c.estado = leerRespuesta();
    if (c.estado.positiva && (linea.startsWith("TOP ") || linea.startsWith("RETR ")))
        c.cuerpo = leerMultilinea(true);
    return c;
}

// Takes the answer from the queue when this exact command was sent ahead. Otherwise it sends the
// command now and reads the answer whole.
ClientePOP3::Completa ClientePOP3::pedir(const QByteArray& linea)
{
    if (std::optional<Completa> c = cola_.tomar(linea))
        return std::move(*c);
    // An answer read on the way to this one went past its limit and dropped the session.
    exigirConexion();
    exigirSinRestos();
    escribir(linea);
    return leerCompleta(linea);
}

// Reads a dot-terminated answer, undoing dot-stuffing and ending each line with CRLF. For a
// message, lines up to the first empty one are header lines, each capped by limiteLineaCabecera
// and all together by limiteCabecera. Body lines and the total are capped by limiteMensaje_. For
// other answers the total is limite when it is positive, else limiteLineaCabecera. Hitting any cap
// stops the reading, puts the reason in exceso and cuts the session, and the content read so far
// is returned.
ClientePOP3::Multilinea ClientePOP3::leerMultilinea(bool mensaje, qsizetype limite)
{
    Multilinea r;
    // Header lines until the first empty one; other answers (CAPA) are short.
    bool enCabecera = mensaje;
    const qsizetype limiteTotal = mensaje ? limiteMensaje_ : (limite > 0 ? limite : limiteLineaCabecera);
    bool primera = mensaje;
    for (;;) {
        bool excedida = false;
        const qsizetype limiteLinea = enCabecera ? limiteLineaCabecera : (mensaje ? limiteMensaje_ : limiteLineaEstado);
        // A view into the buffer: a long line is not copied on its way to the content.
        QByteArrayView linea = canal_.siguienteLinea(limiteLinea, &excedida);
        if (excedida) {
            r.exceso = QStringLiteral("Una línea %1del servidor POP3 supera %2 bytes")
                           .arg(enCabecera ? QStringLiteral("de cabecera ") : QString())
                           .arg(limiteLinea);
            break;
        }
        if (primera) {
            // No header line looks like this: it is the answer to another command.
            if (linea.startsWith("+OK") || linea.startsWith("-ERR"))
                fallar(QStringLiteral("Respuesta fuera de turno del servidor POP3: %1")
                           .arg(QString::fromLatin1(linea.first(std::min<qsizetype>(linea.size(), 80)))),
                    Fallo::Protocolo);
            primera = false;
        }
        // A lone "." ends the answer. Any other line starting with "." had one dot added by the
        // server, which is removed, so "..x" becomes ".x".
        if (linea.startsWith('.')) {
            if (linea.size() == 1) {
                // Only this normal end keeps the session; every break out of the loop reaches
                // cortar.
                canal_.soltarMemoria();
                return r;
            }
            linea = linea.sliced(1);
        }
        // The first empty line ends the header, and from there the body limits apply.
        if (linea.isEmpty())
            enCabecera = false;
        // The +2 counts the CRLF appended after each line.
        if (enCabecera && r.contenido.size() + linea.size() + 2 > limiteCabecera) {
            r.exceso = QStringLiteral("La cabecera del servidor POP3 supera %1 bytes").arg(limiteCabecera);
            break;
        }
        if (r.contenido.size() + linea.size() + 2 > limiteTotal) {
            r.exceso = QStringLiteral("La respuesta del servidor POP3 supera %1 bytes").arg(limiteTotal);
            break;
        }
        r.contenido.append(linea);
        r.contenido.append("\r\n");
    }
    // The rest of the answer is still on its way: the session is out of step.
    cortar();
    return r;
}

// A whole message counts as complete only when nothing was cut; a header-only read loads just the
// header. The content is loaded before ErrorRespuestaExcesiva is thrown, so the message keeps what
// was read.
void ClientePOP3::cargarMensaje(MensajeCorreo& mensaje, Multilinea& r, bool entero)
{
    if (entero)
        mensaje.cargar(r.contenido, r.exceso.isEmpty());
    else
        mensaje.cargarCabecera(r.contenido);
    if (!r.exceso.isEmpty())
        throw ErrorRespuestaExcesiva(r.exceso);
}

// Starts the handshake and waits within the channel's timeout. On success it keeps the server
// certificate. A timeout fails as TiempoAgotado. Certificate errors set motivoFallo_ to the
// certificate reason before the socket's error is reported.
void ClientePOP3::iniciarTLS()
{
    QSslSocket* socket = canal_.socket();
    socket->startClientEncryption();
    const CanalPOP3::Espera e = canal_.esperar([socket] { return socket->isEncrypted(); },
        [socket](int ms) { return socket->waitForEncrypted(ms); }, QDeadlineTimer(canal_.tiempoEspera));
    if (e == CanalPOP3::Espera::Lista) {
        certificadoServidor_ = socket->peerCertificate();
        return;
    }
    if (e == CanalPOP3::Espera::Agotada)
        fallar(QStringLiteral("Tiempo de espera agotado al negociar TLS"), Fallo::TiempoAgotado);
    if (!socket->sslHandshakeErrors().isEmpty())
        motivoFallo_ = motivoCertificado;
    fallar(socket->errorString());
}

// The login sequence: reset every per-session flag, connect, start implicit TLS when needed, read
// the greeting, then CAPA, STLS and UTF8, then log in with the token or with USER/PASS.
// sesionAbierta_ is set only at the end, so conectado stays false after any failure along the way.
void ClientePOP3::conectar()
{
    cortar();
    stlsNegociado_ = false;
    saludoRecibido_ = false;
    entradaRechazada_ = false;
    certificadoServidor_ = QSslCertificate();
    canalizacion_ = false;
    uidl_ = false;
    utf8_ = false;
    motivoFallo_.clear();
    ultimoFallo_.clear();

    // A line break in the user or the password would reach the server as commands of their own.
    for (const QString* valor : {&usuario_, &contrasena_, &token_})
        if (valor->contains(QLatin1Char('\r')) || valor->contains(QLatin1Char('\n')) || valor->contains(QChar(0)))
            throw ErrorProtocolo(QStringLiteral("El usuario o la contraseña contienen saltos de línea"));

    // An invalid port throws here, before any socket is made.
    const Destino destino = separarServidor(servidor_);
    canal_.reiniciarAtencion();
    // When fabricaSocket_ is set it supplies the socket; a null result is a failure.
    std::unique_ptr<QSslSocket> nuevo = fabricaSocket_ ? fabricaSocket_() : std::make_unique<QSslSocket>();
    if (!nuevo)
        fallar(QStringLiteral("No se pudo abrir una conexión con %1").arg(servidor_));
    canal_.abrir(std::move(nuevo));
    QSslSocket* socket = canal_.socket();
    socket->setProxy(proxy_);
    socket->setSslConfiguration(configuracionSsl_);
    socket->setPeerVerifyName(destino.host);
    // A socket from the factory may already be connecting or connected, so only an unconnected one
    // is told where to go.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->connectToHost(destino.host, destino.puerto);
    canal_.esperarConexion(servidor_);
    const bool tlsImplicito = destino.tlsImplicito || destino.puerto == puertoTLS_;
    if (tlsImplicito)
        iniciarTLS();

    Respuesta saludo;
    try {
        saludo = leerRespuesta();
    } catch (const ErrorConexion& e) {
        // A server that speaks TLS from the start sends nothing until the client does (or
        // answers plain text with a TLS record): the user is told how to write it.
        const QString consejo = QStringLiteral("; si espera TLS desde el principio, escriba su servidor como pop3s://%1:%2")
                                    .arg(destino.host)
                                    .arg(destino.puerto);
        if (!tlsImplicito && dynamic_cast<const ErrorTiempoAgotado*>(&e))
            motivoFallo_ = QStringLiteral("el servidor no responde") + consejo;
        else if (!tlsImplicito && dynamic_cast<const ErrorProtocolo*>(&e))
            motivoFallo_ = QStringLiteral("el servidor no habla POP3") + consejo;
        throw;
    }
    // Marks that the server answered, even if a later step fails.
    saludoRecibido_ = true;
    if (!saludo.positiva)
        fallar(QStringLiteral("El servidor POP3 rechaza la conexión"), Fallo::Protocolo);

    QByteArrayList capacidades;
    // On a plain connection CAPA decides whether to upgrade with STLS or to refuse to send secrets
    // unencrypted.
    if (!socket->isEncrypted()) {
        capacidades = leerCapacidades();
        canalizacion_ = capacidades.contains("PIPELINING");
        uidl_ = capacidades.contains("UIDL");
        utf8_ = ofreceUTF8(capacidades);
        if (capacidades.contains("STLS")) {
            if (!orden("STLS").positiva)
                fallar(QStringLiteral("El servidor POP3 rechaza STLS"), Fallo::Protocolo);
            iniciarTLS();
            stlsNegociado_ = true;
            // What was offered before TLS may have been altered on the way: asked again.
            // A token needs the mechanisms offered under TLS.
            if (canalizacion_ || uidl_ || utf8_ || !token_.isEmpty()) {
                capacidades = leerCapacidades();
                canalizacion_ = capacidades.contains("PIPELINING");
                uidl_ = capacidades.contains("UIDL");
                utf8_ = ofreceUTF8(capacidades);
            }
        } else if (!token_.isEmpty()) {
            motivoFallo_ = motivoTokenSinTLS;
            fallar(QStringLiteral("El servidor POP3 no ofrece TLS: no se envía el token de acceso sin cifrar"),
                Fallo::Protocolo);
        } else if (stlsConocido_) {
            // Someone on the way may have taken the offer out of the list.
            motivoFallo_ = QStringLiteral("el servidor no ofrece TLS");
            fallar(QStringLiteral("El servidor POP3 ofrecía STLS y ya no lo ofrece: no se envía la contraseña sin cifrar"),
                Fallo::Protocolo);
        } else if (exigirTLS_) {
            // The user can only act on it knowing which setting refused the server.
            motivoFallo_ = motivoExigirTLS;
            fallar(QStringLiteral("El servidor POP3 no ofrece TLS y se exige TLS: no se envía la contraseña sin cifrar"),
                Fallo::Protocolo);
        }
    } else {
        // TLS from the start: what the server offers is asked once.
        capacidades = leerCapacidades();
        canalizacion_ = capacidades.contains("PIPELINING");
        uidl_ = capacidades.contains("UIDL");
        utf8_ = ofreceUTF8(capacidades);
    }

    // A server that can send headers in UTF-8 as they are may otherwise hand over a notice
    // in their place; a refusal changes nothing.
    if (utf8_)
        orden("UTF8");

    // A token login returns here, so USER/PASS is never tried alongside a token.
    if (!token_.isEmpty()) {
        autenticarConToken(capacidades);
        sesionAbierta_ = true;
        return;
    }

    // PASS goes only after USER is accepted. Either refusal reaches the branch below, with r
    // holding the answer that refused.
    Respuesta r = orden("USER " + usuario_.toUtf8());
    if (r.positiva)
        r = orden("PASS " + contrasena_.toUtf8());
    if (!r.positiva) {
        // The answer tells why; the password itself never reaches a message.
        const QString motivo = ocultarContrasena(QString::fromUtf8(r.texto));
        // motivoFallo_ takes the user-facing cause drawn from the response codes, while the
        // exception carries the server's text with secrets hidden. entradaRechazada_ tells a login
        // refusal apart from a connection failure.
        motivoFallo_ = motivoRechazoEntrada(r.texto);
        entradaRechazada_ = true;
        cortar();
        throw ErrorProtocolo(motivo.isEmpty() ? QStringLiteral("Usuario o contraseña no aceptados") : motivo);
    }
    sesionAbierta_ = true;
}

void ClientePOP3::autenticarConToken(const QByteArrayList& capacidades)
{
    // Checked here too, so no later change above can let a token out in the clear.
    if (!canal_.socket()->isEncrypted()) {
        motivoFallo_ = motivoTokenSinTLS;
        fallar(QStringLiteral("La conexión no está cifrada: no se envía el token de acceso"), Fallo::Protocolo);
    }
    // When several SASL lines appear, the last one wins.
    QByteArrayList mecanismos;
    for (const QByteArray& c : capacidades)
        if (c.startsWith("SASL "))
            mecanismos = c.mid(5).simplified().split(' ');
    // XOAUTH2 is what providers speak; OAUTHBEARER only when the server lists it alone.
    const bool xoauth2 = mecanismos.contains("XOAUTH2") || !mecanismos.contains("OAUTHBEARER");
    // Example: "SASL OAUTHBEARER" alone picks OAUTHBEARER, while an empty list or "SASL XOAUTH2
    // OAUTHBEARER" picks XOAUTH2.
    const QByteArray mecanismo = xoauth2 ? "XOAUTH2" : "OAUTHBEARER";

    // The token goes after an empty challenge: with it, AUTH would pass the 255
    // bytes a POP3 server must take on one line.
    Respuesta r = orden("AUTH " + mecanismo, true);
    // An answer that is neither +OK nor a challenge means the mechanism itself was refused, and
    // the report names it.
    if (!r.positiva && !r.continuacion) {
        motivoFallo_ = QStringLiteral("el servidor no admite el inicio de sesión con OAuth 2.0 (%1)").arg(QString::fromLatin1(mecanismo));
        const QString texto = ocultarContrasena(QString::fromUtf8(r.texto));
        cortar();
        throw ErrorProtocolo(QStringLiteral("AUTH %1 rechazado: %2").arg(QString::fromLatin1(mecanismo), texto));
    }
    // The base64 response goes on its own line after the empty challenge. A second challenge
    // instead of +OK carries the provider's error.
    if (r.continuacion) {
        canal_.reiniciarAtencion();
        escribir((xoauth2 ? respuestaXOAUTH2(usuario_, token_) : respuestaOAUTHBEARER(usuario_, token_)).toBase64());
        r = leerRespuesta(true);
        if (r.continuacion) {
            // A refusal comes as a challenge with the provider's error; the client
            // answers it (empty, or ^A for OAUTHBEARER) and the server says -ERR.
            escribir(xoauth2 ? QByteArray() : QByteArray("\x01").toBase64());
            r = leerRespuesta();
        }
    }
    if (r.positiva)
        return;
    const QString texto = ocultarContrasena(QString::fromUtf8(r.texto));
    // rechazoPorCredenciales chooses between the token reason and the server-side reasons, so an
    // [IN-USE] refusal is not shown as a bad token.
    motivoFallo_ = rechazoPorCredenciales(r.texto) ? motivoTokenRechazado : motivoRechazoEntrada(r.texto);
    entradaRechazada_ = true;
    cortar();
    throw ErrorProtocolo(texto.isEmpty() ? QStringLiteral("Token de acceso no aceptado") : texto);
}

// QUIT is sent only when no DELE was accepted in this session. With deletions pending, the
// connection is closed without QUIT, which in POP3 leaves those messages in the mailbox. Errors
// are swallowed, since it is noexcept.
void ClientePOP3::desconectar() noexcept
{
    if (!canal_.socket())
        return;
    if (conectado() && borrados_ == 0) {
        try {
            orden("QUIT");
        } catch (...) {
            // Nothing was asked of the session that its end could confirm or lose.
        }
    }
    cortar();
}

// The session is cut whatever the answer. A refused QUIT throws with the server's text, secrets
// hidden, and also keeps that text in ultimoFallo_.
void ClientePOP3::terminarSesion()
{
    exigirConexion();
    const Respuesta r = orden("QUIT");
    cortar();
    if (!r.positiva) {
        ultimoFallo_ = ocultarContrasena(QStringLiteral("QUIT rechazado: %1").arg(QString::fromUtf8(r.texto)));
        throw ErrorProtocolo(ultimoFallo_);
    }
}

// Cuts without QUIT, so no deletion asked in this session takes effect. An empty motivo keeps the
// previous ultimoFallo_.
void ClientePOP3::abandonar(const QString& motivo) noexcept
{
    cortar();
    if (!motivo.isEmpty())
        ultimoFallo_ = ocultarContrasena(motivo);
}

// Maps message numbers to unique ids; a refused UIDL gives an empty map. Each line must be "number
// uid", with the number in 1..total, a non-empty uid and no repeated number, or the session fails
// as a protocol error. For example, "3 abc" maps 3 to "abc".
QHash<qint64, QByteArray> ClientePOP3::listarUIDL(int total)
{
    QHash<qint64, QByteArray> uidls;
    exigirConexion();
    if (!orden("UIDL").positiva)
        return uidls;
    uidls.reserve(total);
    // Read line by line: what is kept grows with the lines that fit, never with what the server sends.
    for (;;) {
        bool excedida = false;
        QByteArrayView vista = canal_.siguienteLinea(limiteLineaUIDL, &excedida);
        if (excedida)
            fallar(QStringLiteral("Una línea de la respuesta a UIDL supera %1 bytes").arg(limiteLineaUIDL), Fallo::Protocolo);
        // A lone "." ends the list, and a leading stuffed dot is removed.
        if (vista.size() == 1 && vista.front() == '.')
            break;
        if (vista.startsWith('.'))
            vista = vista.sliced(1);
        const QByteArray linea = vista.toByteArray().trimmed();
        // Blank lines are skipped rather than treated as errors.
        if (linea.isEmpty())
            continue;
        // More lines than the STAT count is a protocol failure, so the map never grows past total.
        if (uidls.size() >= total)
            fallar(QStringLiteral("La respuesta a UIDL tiene más líneas que mensajes (%1)").arg(total), Fallo::Protocolo);
        const qsizetype blanco = linea.indexOf(' ');
        bool ok = false;
        const qint64 numero = linea.left(blanco).toLongLong(&ok);
        const QByteArray uid = blanco > 0 ? linea.mid(blanco + 1).trimmed() : QByteArray();
        // A line without a space has no uid and fails.
        if (!ok || numero < 1 || numero > total || uid.isEmpty() || uidls.contains(numero))
            fallar(QStringLiteral("Respuesta no válida a UIDL: %1").arg(QString::fromLatin1(linea.left(100))), Fallo::Protocolo);
        uidls.insert(numero, uid);
    }
    canal_.soltarMemoria();
    return uidls;
}

// Reads the count from the first field of STAT. A refusal or a field that is not a non-negative
// number throws ErrorProtocolo. A count above limiteMensajesBuzon fails as a protocol error and
// cuts the session.
int ClientePOP3::contarMensajes()
{
    exigirConexion();
    const Respuesta r = orden("STAT");
    if (!r.positiva)
        throw ErrorProtocolo(ocultarContrasena(QStringLiteral("STAT rechazado: %1").arg(QString::fromUtf8(r.texto))));
    bool ok = false;
    const qint64 n = r.texto.split(' ').value(0).toLongLong(&ok);
    if (!ok || n < 0)
        throw ErrorProtocolo(ocultarContrasena(QStringLiteral("Respuesta no válida a STAT: %1").arg(QString::fromLatin1(r.texto.left(200)))));
    if (n > limiteMensajesBuzon)
        fallar(QStringLiteral("El servidor POP3 dice tener %1 mensajes: más de los %2 que puede tener un buzón que se lee")
                   .arg(n)
                   .arg(limiteMensajesBuzon),
            Fallo::Protocolo);
    return static_cast<int>(n);
}

// Returns false when there is no session. With lineas above 0, the header and first lines are
// loaded as an incomplete message; with 0, only the header. A refused TOP falls back to RETR of
// the whole message. If that is refused too, the server's text goes to ultimaNegativa_ and the
// result is false.
bool ClientePOP3::recuperarCabecera(qint64 numero, MensajeCorreo& mensaje, int lineas)
{
    if (!conectado())
        return false;
    Completa c = pedir("TOP " + numeroTexto(numero) + " " + QByteArray::number(std::max(lineas, 0)));
    if (c.estado.positiva) {
        if (lineas > 0) {
            // The start of the message: read with its parts, but never taken for the whole.
            mensaje.cargar(c.cuerpo.contenido, false);
            if (!c.cuerpo.exceso.isEmpty())
                throw ErrorRespuestaExcesiva(c.cuerpo.exceso);
        } else {
            cargarMensaje(mensaje, c.cuerpo, false);
        }
        return true;
    }
    // TOP is optional in POP3; without it every message would look empty.
    c = pedir("RETR " + numeroTexto(numero));
    if (c.estado.positiva) {
        cargarMensaje(mensaje, c.cuerpo, true);
        return true;
    }
    ultimaNegativa_ = c.estado.texto;
    return false;
}

// Size in bytes from "+OK n size"; for example, "+OK 7 4096" gives 4096. The result is -1 with no
// session, after a refusal or when the size is unreadable. An answer naming another number is a
// protocol failure. Cancellation propagates, other ErrorVelmoran failures become -1, and any other
// exception passes through.
qint64 ClientePOP3::tamanoMensaje(qint64 numero)
{
    try {
        if (!conectado())
            return -1;
        const Respuesta r = pedir("LIST " + numeroTexto(numero)).estado;
        if (!r.positiva)
            return -1;
        const QList<QByteArray> campos = r.texto.simplified().split(' ');
        // The answer names its message: another number is the answer to another command.
        if (campos.value(0) != numeroTexto(numero))
            fallar(QStringLiteral("Respuesta fuera de turno a LIST %1: %2").arg(numero).arg(QString::fromLatin1(r.texto.left(80))),
                Fallo::Protocolo);
        bool ok = false;
        const qint64 tamano = campos.value(1).toLongLong(&ok);
        return ok ? tamano : -1;
    } catch (const ErrorCancelado&) {
        throw;
    } catch (const ErrorVelmoran&) {
        // Only the server's failures give "no size"; running out of memory is not one.
        return -1;
    }
}

// False when RETR is refused. An answer over a limit throws after the content is loaded.
bool ClientePOP3::recuperar(qint64 numero, MensajeCorreo& mensaje)
{
    exigirConexion();
    Completa c = pedir("RETR " + numeroTexto(numero));
    if (!c.estado.positiva)
        return false;
    cargarMensaje(mensaje, c.cuerpo, true);
    return true;
}

// The raw message with dot-stuffing undone and CRLF line ends. An answer over a limit throws
// before anything is moved into bytes.
bool ClientePOP3::recuperarBytes(qint64 numero, QByteArray& bytes)
{
    exigirConexion();
    Completa c = pedir("RETR " + numeroTexto(numero));
    if (!c.estado.positiva)
        return false;
    Multilinea& r = c.cuerpo;
    if (!r.exceso.isEmpty())
        throw ErrorRespuestaExcesiva(r.exceso);
    bytes = std::move(r.contenido);
    return true;
}

// A refused DELE throws rather than returning false. An accepted one counts in borrados_, so
// desconectar will not send QUIT, and the queue forgets what it held for that number.
bool ClientePOP3::eliminar(qint64 numero)
{
    exigirConexion();
    const Respuesta r = orden("DELE " + numeroTexto(numero));
    if (!r.positiva)
        throw ErrorProtocolo(ocultarContrasena(QStringLiteral("DELE %1 rechazado: %2").arg(numero).arg(QString::fromUtf8(r.texto))));
    ++borrados_;
    cola_.olvidarMensaje(numero);
    return true;
}

// Checks whether the session is still usable without sending anything. With pipelined answers
// still owed it returns true. Otherwise any bytes waiting in the buffer mean the server spoke
// unasked, so the session is marked closed. Unlike cortar, this keeps borrados_ and the queue.
bool ClientePOP3::sesionActiva() noexcept
{
    if (!conectado())
        return false;
    // Answers still owed to commands sent ahead are no sign of anything.
    if (!cola_.sinPendientes())
        return true;
    const bool restos = canal_.hayRestos();
    if (conectado() && !restos)
        return true;
    // Nothing is owed to us between answers: what came is a farewell or noise.
    sesionAbierta_ = false;
    canal_.cerrar();
    return false;
}
