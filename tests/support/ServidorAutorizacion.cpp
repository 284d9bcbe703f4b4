/*
 * Runs a small OAuth 2.0 authorization server over HTTP or HTTPS on a thread of its own, and
 * offers a helper that plays a browser following redirects. Each accepted connection goes through
 * servir, which buffers one request, records /token bodies and may answer /token in a scripted
 * mode. Otherwise servir hands the method, URL and form to atender, which holds all the endpoint
 * logic under the shared mutex. Codes, access tokens and refresh tokens live in one Estado shared
 * by the server thread and the test thread, and every public method that touches it locks its
 * mutex. The constructor returns only once the listener is bound and puerto_ is known.
 */
#include "support/ServidorAutorizacion.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QFile>
#include <QSemaphore>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <future>
#include <stdexcept>

// Shared by the server thread and the test thread; every field is read or written only while
// cerrojo is held.
struct ServidorAutorizacion::Estado {
    // An issued authorization code: the PKCE challenge, redirect URI and client it must be
    // redeemed with, and the user it belongs to.
    struct Codigo {
        QString reto, redireccion, cliente, usuario;
    };
    // An issued access token: its user, the refresh token it came from (so revoking that refresh
    // token drops it) and its expiry instant in UTC.
    struct Acceso {
        QString usuario, renovacion;
        QDateTime caduca;
    };
    mutable QMutex cerrojo;
    QString usuario = QStringLiteral("usuario");
    int duracion = 3600;
    int renovaciones = 0;
    QString ultimoAcceso;
    // Keyed by code; an entry is erased as soon as /token looks it up, whether or not the exchange
    // then succeeds.
    QHash<QString, Codigo> codigos;
    QHash<QString, Acceso> accesos;
    QHash<QString, QString> renovacionesVigentes; // refresh token -> user
    ServidorAutorizacion::Token modoToken = ServidorAutorizacion::Token::Normal;
    QByteArray respuestaToken;
    QByteArrayList peticionesToken;
};

namespace {

using Estado = ServidorAutorizacion::Estado;

// Tokens carry "+" and "/" on purpose: a client must form-encode them.
QString aleatorio(QByteArray::Base64Options forma = QByteArray::Base64Encoding)
{
    // 24 random bytes fill exactly six quint32 words and give 32 base64 characters with no
    // padding.
    QByteArray b(24, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(b.data()), b.size() / 4);
    return QString::fromLatin1(b.toBase64(forma));
}

QByteArray respuesta(int estado, const QByteArray& texto, const QByteArray& cuerpo, const QByteArray& cabeceras = {})
{
    // Every answer closes the connection and states its length, so a client reads exactly the
    // body; cabeceras must end in CRLF when not empty.
    return "HTTP/1.1 " + QByteArray::number(estado) + ' ' + texto + "\r\nContent-Length: " + QByteArray::number(cuerpo.size())
        + "\r\nConnection: close\r\n" + cabeceras + "\r\n" + cuerpo;
}

QByteArray json(int estado, const QJsonObject& o)
{
    // Any status other than 200 gets the reason text "Bad Request".
    return respuesta(estado, estado == 200 ? "OK" : "Bad Request", QJsonDocument(o).toJson(QJsonDocument::Compact),
        "Content-Type: application/json\r\n");
}

QByteArray emitir(Estado& e, const QString& usuario, const QString& renovacion)
{
    const QString acceso = aleatorio();
    // The expiry is fixed at issue time: with duracion 3600 a token issued now is valid for one
    // hour, and with 0 it has already run out at its first introspection.
    e.accesos.insert(acceso, {usuario, renovacion, QDateTime::currentDateTimeUtc().addSecs(e.duracion)});
    e.ultimoAcceso = acceso;
    return json(200, {{"access_token", acceso}, {"token_type", "Bearer"}, {"expires_in", e.duracion},
        {"refresh_token", renovacion}});
}

// Runs the endpoint logic for one complete request; the whole call holds the lock, so the token
// tables never change halfway through a request.
QByteArray atender(Estado& e, const QByteArray& metodo, const QUrl& url, const QUrlQuery& f)
{
    QMutexLocker l(&e.cerrojo);
    const QString ruta = url.path();
    const auto v = [&](const char* n) { return f.queryItemValue(QLatin1String(n), QUrl::FullyDecoded); };
    if (metodo == "GET" && ruta == QLatin1String("/autorizar")) {
        if (v("response_type") != QLatin1String("code") || v("code_challenge_method") != QLatin1String("S256")
            || v("code_challenge").isEmpty() || v("state").isEmpty())
            return respuesta(400, "Bad Request", "missing PKCE or state");
        const QString codigo = aleatorio(QByteArray::Base64UrlEncoding);
        // The user is taken now, so a later establecerUsuario does not change who an already
        // issued code belongs to.
        e.codigos.insert(codigo, {v("code_challenge"), v("redirect_uri"), v("client_id"), e.usuario});
        QUrl destino(v("redirect_uri"));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("code"), codigo);
        // The state is percent-encoded first, so characters such as '&' or '=' in it cannot break
        // the redirect's query.
        q.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(v("state"))));
        destino.setQuery(q);
        return respuesta(302, "Found", {}, "Location: " + destino.toEncoded() + "\r\n");
    }
    if (metodo != "POST")
        return respuesta(404, "Not Found", {});
    if (ruta == QLatin1String("/token")) {
        if (v("grant_type") == QLatin1String("authorization_code")) {
            const auto c = e.codigos.constFind(v("code"));
            if (c == e.codigos.cend())
                return json(400, {{"error", "invalid_grant"}});
            const Estado::Codigo codigo = *c;
            // Erased before the checks below, so a code can be tried only once even when its
            // verifier is wrong.
            e.codigos.erase(c);
            // S256: the challenge must equal the unpadded base64url SHA-256 of the verifier sent
            // now.
            const QString reto = QString::fromLatin1(QCryptographicHash::hash(v("code_verifier").toLatin1(), QCryptographicHash::Sha256)
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            if (reto != codigo.reto || v("redirect_uri") != codigo.redireccion || v("client_id") != codigo.cliente)
                return json(400, {{"error", "invalid_grant"}, {"error_description", "PKCE, redirect or client mismatch"}});
            const QString renovacion = aleatorio();
            e.renovacionesVigentes.insert(renovacion, codigo.usuario);
            return emitir(e, codigo.usuario, renovacion);
        }
        if (v("grant_type") == QLatin1String("refresh_token")) {
            // An unknown or revoked refresh token yields an empty user and so invalid_grant.
            const QString usuario = e.renovacionesVigentes.value(v("refresh_token"));
            if (usuario.isEmpty())
                return json(400, {{"error", "invalid_grant"}, {"error_description", "Token has been revoked"}});
            ++e.renovaciones;
            // The same refresh token is handed back, so one revocation of it covers every access
            // token refreshed from it.
            return emitir(e, usuario, v("refresh_token"));
        }
        return json(400, {{"error", "unsupported_grant_type"}});
    }
    if (ruta == QLatin1String("/revocar")) {
        const QString renovacion = v("token");
        e.renovacionesVigentes.remove(renovacion);
        // Drops every access token issued under this refresh token; an unknown token still answers
        // 200.
        e.accesos.removeIf([&](auto i) { return i.value().renovacion == renovacion; });
        return respuesta(200, "OK", {});
    }
    if (ruta == QLatin1String("/introspeccion")) {
        const auto a = e.accesos.constFind(v("token"));
        // Unknown and expired tokens both answer 200 with active false, as introspection clients
        // expect, and never 400.
        if (a == e.accesos.cend() || a->caduca <= QDateTime::currentDateTimeUtc())
            return json(200, {{"active", false}});
        return json(200, {{"active", true}, {"username", a->usuario}});
    }
    return respuesta(404, "Not Found", {});
}

// One HTTP request per connection, then close.
void servir(QTcpSocket* s, const std::shared_ptr<Estado>& estado)
{
    // Heap-allocated so it outlives each readyRead call and gathers a request that arrives in
    // pieces; freed when the socket is destroyed.
    QByteArray& bufer = *new QByteArray;
    QObject::connect(s, &QObject::destroyed, [&bufer] { delete &bufer; });
    // Client disconnects and the server's own disconnectFromHost both end in the socket's
    // deletion, which frees the buffer.
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    QObject::connect(s, &QTcpSocket::readyRead, s, [s, estado, &bufer] {
        bufer += s->readAll();
        const qsizetype fin = bufer.indexOf("\r\n\r\n");
        if (fin < 0)
            return;
        const QByteArrayList lineas = bufer.left(fin).split('\n');
        const QByteArrayList peticion = lineas.value(0).trimmed().split(' ');
        qsizetype largo = 0;
        for (const QByteArray& l : lineas)
            if (l.toLower().startsWith("content-length:"))
                largo = l.mid(15).trimmed().toLongLong();
        // Waits for the whole body: with the headers ending at offset 100 and Content-Length 20,
        // it needs at least 124 bytes.
        if (bufer.size() < fin + 4 + largo)
            return;
        const QUrl url = QUrl::fromEncoded(peticion.value(1));
        if (url.path() == QLatin1String("/token")) {
            QMutexLocker l(&estado->cerrojo);
            // Recorded before the mode is looked at, so peticionesToken also lists the requests
            // that get a scripted answer or none.
            estado->peticionesToken << bufer.mid(fin + 4, largo);
            switch (estado->modoToken) {
            case ServidorAutorizacion::Token::Normal:
                break;
            case ServidorAutorizacion::Token::Forzada:
                // respuestaToken is sent as given and must be a complete HTTP answer.
                s->write(estado->respuestaToken);
                s->disconnectFromHost();
                return;
            case ServidorAutorizacion::Token::Silencio:
                // The request is dropped and the connection stays open without an answer until the
                // client gives up.
                bufer.clear();
                return;
            case ServidorAutorizacion::Token::Infinita: {
                bufer.clear();
                // The header gives no length and the JSON string is never closed, so the client
                // reads a body that grows for as long as it keeps reading.
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{\"access_token\":\"");
                auto* grifo = new QTimer(s);
                QObject::connect(grifo, &QTimer::timeout, s, [s] {
                    // Tops up only while less than 1 MiB is queued, so a slow reader does not make
                    // the server's memory grow without limit.
                    if (s->bytesToWrite() < 1024 * 1024)
                        s->write(QByteArray(16 * 1024, 'a'));
                });
                grifo->start(5);
                return;
            }
            }
        }
        // QUrlQuery does not turn '+' into a space, so form bodies get that done first; an encoded
        // "%2B" still decodes to '+'.
        QUrlQuery formulario(peticion.value(0) == "POST" ? QString::fromLatin1(bufer.mid(fin + 4, largo)).replace(QLatin1Char('+'), QLatin1Char(' '))
                                                         : url.query(QUrl::FullyEncoded));
        s->write(atender(*estado, peticion.value(0), url, formulario));
        s->disconnectFromHost();
    });
}

} // namespace

ServidorAutorizacion::ServidorAutorizacion(quint16 puerto, const QString& certificado, const QString& clave)
    : estado_(std::make_shared<Estado>())
    , https_(!certificado.isEmpty())
{
    QTcpServer* servidor = nullptr;
    // An empty certificate path means plain HTTP; with one, the key file must open or construction
    // fails.
    if (https_) {
        QFile f(clave);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(("cannot read " + clave).toStdString());
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setLocalCertificateChain(QSslCertificate::fromPath(certificado, QSsl::Pem));
        // The key is read as an EC key in PEM form.
        c.setPrivateKey(QSslKey(f.readAll(), QSsl::Ec));
        auto* cifrado = new QSslServer;
        cifrado->setSslConfiguration(c);
        servidor = cifrado;
    } else {
        servidor = new QTcpServer;
    }
    // The server is moved to the already started thread, and listen runs there so its sockets
    // belong to that thread's event loop.
    hilo_.start();
    QSemaphore listo;
    servidor->moveToThread(&hilo_);
    auto estado = estado_;
    // listo is taken by reference; this is sound only because the constructor blocks on it below
    // until the lambda has run.
    QMetaObject::invokeMethod(servidor, [this, servidor, estado, puerto, &listo] {
        servidor->listen(QHostAddress::LocalHost, puerto);
        puerto_ = servidor->serverPort();
        // An https connection is pending once its handshake is done, not when it arrives.
        QObject::connect(servidor, &QTcpServer::pendingConnectionAvailable, servidor, [servidor, estado] {
            while (QTcpSocket* s = servidor->nextPendingConnection())
                servir(s, estado);
        });
        // When the destructor stops the thread, the server is deleted, which closes the listener.
        QObject::connect(&hilo_, &QThread::finished, servidor, &QObject::deleteLater);
        listo.release();
    });
    // Blocks until the lambda has bound the port, so puerto_ is set when the constructor returns.
    listo.acquire();
}

ServidorAutorizacion::~ServidorAutorizacion()
{
    // Stops the event loop and waits, so no connection is served once Estado may be released.
    hilo_.quit();
    hilo_.wait();
}

QString ServidorAutorizacion::url(const QString& ruta) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(https_ ? QStringLiteral("https") : QStringLiteral("http")).arg(puerto_).arg(ruta);
}

void ServidorAutorizacion::establecerUsuario(const QString& usuario)
{
    QMutexLocker l(&estado_->cerrojo);
    estado_->usuario = usuario;
}

void ServidorAutorizacion::establecerDuracion(int segundos)
{
    QMutexLocker l(&estado_->cerrojo);
    estado_->duracion = segundos;
}

void ServidorAutorizacion::caducarAccesos()
{
    QMutexLocker l(&estado_->cerrojo);
    for (Estado::Acceso& a : estado_->accesos)
        a.caduca = QDateTime::currentDateTimeUtc().addSecs(-1);
}

void ServidorAutorizacion::revocar(const QString& usuario)
{
    QMutexLocker l(&estado_->cerrojo);
    // Drops the user's refresh tokens and access tokens; codes issued but not yet redeemed stay
    // usable.
    estado_->renovacionesVigentes.removeIf([&](auto i) { return i.value() == usuario; });
    estado_->accesos.removeIf([&](auto i) { return i.value().usuario == usuario; });
}

int ServidorAutorizacion::renovaciones() const
{
    QMutexLocker l(&estado_->cerrojo);
    return estado_->renovaciones;
}

QString ServidorAutorizacion::ultimoAcceso() const
{
    QMutexLocker l(&estado_->cerrojo);
    return estado_->ultimoAcceso;
}

void ServidorAutorizacion::establecerToken(Token modo, const QByteArray& respuesta)
{
    QMutexLocker l(&estado_->cerrojo);
    estado_->modoToken = modo;
    estado_->respuestaToken = respuesta;
}

QByteArrayList ServidorAutorizacion::peticionesToken() const
{
    QMutexLocker l(&estado_->cerrojo);
    return estado_->peticionesToken;
}

std::future<QByteArray> navegar(const QUrl& inicio)
{
    // Runs on its own thread so the caller can keep serving the loopback listener the redirects
    // lead to.
    return std::async(std::launch::async, [inicio]() -> QByteArray {
        QUrl url = inicio;
        // At most five requests: a chain of more redirects ends in "too many redirects".
        for (int saltos = 0; saltos < 5; ++saltos) {
            QTcpSocket s;
            // A URL without a port goes to port 80; each hop uses a fresh connection.
            s.connectToHost(url.host(), static_cast<quint16>(url.port(80)));
            if (!s.waitForConnected(30000))
                return "no connection to " + url.toEncoded();
            s.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\nHost: " + url.host().toLatin1()
                + "\r\nConnection: close\r\n\r\n");
            QByteArray r;
            // Reads until the server closes the connection, as asked by Connection: close, or
            // stays silent for 30 seconds.
            while (s.waitForReadyRead(30000))
                r += s.readAll();
            r += s.readAll();
            const qsizetype fin = r.indexOf("\r\n\r\n");
            QByteArray ubicacion;
            for (const QByteArray& l : r.left(fin).split('\n'))
                if (l.toLower().startsWith("location:"))
                    ubicacion = l.mid(9).trimmed();
            // No Location header means the last answer: its status line, a newline and its body.
            if (ubicacion.isEmpty())
                return r.left(r.indexOf("\r\n")) + '\n' + r.mid(fin + 4);
            // Relative locations are resolved against the current URL.
            url = url.resolved(QUrl::fromEncoded(ubicacion));
        }
        return QByteArray("too many redirects");
    });
}
