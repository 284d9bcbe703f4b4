#include "check/InicioSesionOAuth.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

// Random bytes from the system generator as unpadded base64url: n bytes give ceil(4n/3)
// characters, so 32 give 43 and 16 give 22, all of them usable in a URL without escaping.
QByteArray aleatorio(int bytes)
{
    QByteArray b(bytes, Qt::Uninitialized);
    for (char& c : b)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The page the browser shows once it is back.
QByteArray pagina(int estado, const QString& texto)
{
    // The text is HTML-escaped, so an error description from the provider shows as text.
    const QByteArray cuerpo = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Velmoran</title></head><body><p>"
        + texto.toHtmlEscaped().toUtf8() + "</p></body></html>";
    // Only 200 and 400 are used, and anything but 200 is labelled Bad Request; Content-Length is
    // the body's UTF-8 byte count, and Connection: close matches the single answer per socket.
    return "HTTP/1.1 " + QByteArray::number(estado) + (estado == 200 ? " OK" : " Bad Request")
        + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(cuerpo.size())
        + "\r\nConnection: close\r\n\r\n" + cuerpo;
}

// A request line from a browser is short; anything longer is not ours.
constexpr qsizetype limitePeticion = 16 * 1024;

} // namespace

InicioSesionOAuth::InicioSesionOAuth(CuentaOAuth cuenta)
    : cuenta_(std::move(cuenta))
    // RFC 7636: 43 to 128 characters; 32 random bytes give 43.
    , verificador_(aleatorio(32))
    , estado_(QString::fromLatin1(aleatorio(16)))
{
    // Values made only of blanks count as missing.
    if (cuenta_.urlAutorizacion.trimmed().isEmpty() || cuenta_.urlToken.trimmed().isEmpty() || cuenta_.cliente.trimmed().isEmpty())
        throw ErrorConexion(QStringLiteral("Faltan la dirección de autorización, la del servicio de tokens o el identificador de cliente"));
    // Both addresses are checked before listening, so an account that fails opens no port.
    exigirDireccionOAuth(cuenta_.urlAutorizacion, QStringLiteral("de autorización"));
    exigirDireccionOAuth(cuenta_.urlToken, QStringLiteral("del servicio de tokens"));
    // Only this machine may bring the code back.
    if (!escucha_.listen(QHostAddress::LocalHost, 0))
        throw ErrorConexion(QStringLiteral("No se puede esperar la respuesta del navegador en 127.0.0.1: %1").arg(escucha_.errorString()));
    // Port 0 let the system choose; the trailing slash matches the path codigoDe accepts, and the
    // same string goes back in the token request.
    redireccion_ = QStringLiteral("http://127.0.0.1:%1/").arg(escucha_.serverPort());
}

QUrl InicioSesionOAuth::direccion() const
{
    QUrl url(cuenta_.urlAutorizacion.trimmed());
    QUrlQuery q(url);
    // The challenge is base64url(SHA-256(verifier)) without padding: the 32-byte digest gives 43
    // characters, and "S256" tells the provider how it was made.
    const QString reto = QString::fromLatin1(QCryptographicHash::hash(verificador_, QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // Each value is percent-encoded before addQueryItem, so a "+", "&", "=" or space in the scope
    // or user travels escaped instead of splitting the query; simplified() turns runs of
    // whitespace in the scope into single spaces.
    for (const auto& [nombre, valor] : std::initializer_list<std::pair<QString, QString>>{
             {QStringLiteral("response_type"), QStringLiteral("code")},
             {QStringLiteral("client_id"), cuenta_.cliente.trimmed()},
             {QStringLiteral("redirect_uri"), redireccion_},
             {QStringLiteral("scope"), cuenta_.ambitos.simplified()},
             {QStringLiteral("state"), estado_},
             {QStringLiteral("code_challenge"), reto},
             {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
             // Asks for a refresh token where the provider gives one only on request.
             {QStringLiteral("access_type"), QStringLiteral("offline")},
             {QStringLiteral("login_hint"), cuenta_.usuario}})
        q.addQueryItem(nombre, QString::fromLatin1(QUrl::toPercentEncoding(valor)));
    // q started from the URL's own query, so parameters already in the authorization address stay.
    url.setQuery(q);
    return url;
}

QString InicioSesionOAuth::codigoDe(const QByteArray& linea)
{
    // "GET /?code=...&state=... HTTP/1.1"
    const QByteArrayList partes = linea.trimmed().split(' ');
    // A line such as "GET /?code=abc&state=xyz HTTP/1.1" gives three parts; any other method or
    // shape is ignored.
    if (partes.size() != 3 || partes[0] != "GET")
        return {};
    const QUrl url = QUrl::fromEncoded(partes[1]);
    // A browser's extra request, such as "/favicon.ico", fails here.
    if (url.path() != QLatin1String("/"))
        return {};
    // The answer is form-encoded: a "+" is a space (a literal one comes as %2B).
    const QUrlQuery q(url.query(QUrl::FullyEncoded).replace(QLatin1Char('+'), QStringLiteral("%20")));
    // Another page's request, or an old attempt's: not ours to act on.
    if (q.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != estado_)
        return {};
    // An error counts only after the state matched, so a stray request cannot end the sign-in with
    // a refusal.
    const QString error = q.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (!error.isEmpty())
        throw ErrorAccesoOAuth(QStringLiteral("El proveedor no concede el acceso (%1 %2)")
                .arg(error, q.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded))
                .trimmed());
    // A matching state with neither error nor code gives an empty result, which esperar treats as
    // not ours.
    return q.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
}

void InicioSesionOAuth::esperar(const std::function<bool()>& atencion, int plazo)
{
    // The deadline covers the whole wait, stray connections included.
    const QDeadlineTimer fin(plazo);
    QString codigo;
    while (codigo.isEmpty()) {
        if (fin.hasExpired())
            throw ErrorTiempoAgotado(QStringLiteral("Tiempo de espera agotado: el navegador no volvió del inicio de sesión"));
        if (atencion && !atencion())
            throw ErrorCancelado(QStringLiteral("Inicio de sesión cancelado"));
        if (!escucha_.hasPendingConnections()) {
            QEventLoop bucle;
            QObject::connect(&escucha_, &QTcpServer::newConnection, &bucle, &QEventLoop::quit);
            // Waits at most 100 ms a round (less when the deadline is nearer), so atencion and the
            // deadline are checked often; ExcludeUserInputEvents keeps the window's input from
            // being handled inside this nested loop.
            QTimer::singleShot(static_cast<int>(std::min<qint64>(fin.remainingTime(), 100)), &bucle, &QEventLoop::quit);
            bucle.exec(QEventLoop::ExcludeUserInputEvents);
            continue;
        }
        // The socket belongs to this round and goes when the round ends.
        std::unique_ptr<QTcpSocket> s(escucha_.nextPendingConnection());
        // The browser sends its request at once; one that does not is left behind.
        QByteArray linea;
        // Each connection gets 5 s to send a full line; the wait also ends at limitePeticion bytes
        // or on a disconnect.
        const QDeadlineTimer plazoLinea(5000);
        while (!s->canReadLine() && s->bytesAvailable() < limitePeticion && !plazoLinea.hasExpired()
            && s->state() == QAbstractSocket::ConnectedState) {
            QEventLoop bucle;
            QObject::connect(s.get(), &QTcpSocket::readyRead, &bucle, &QEventLoop::quit);
            QObject::connect(s.get(), &QTcpSocket::disconnected, &bucle, &QEventLoop::quit);
            QTimer::singleShot(100, &bucle, &QEventLoop::quit);
            bucle.exec(QEventLoop::ExcludeUserInputEvents);
        }
        // Without a full line the connection is dropped unanswered and the wait goes on.
        if (!s->canReadLine())
            continue;
        linea = s->readLine(limitePeticion);
        // On a refusal the browser still gets a 400 page with the reason before the error leaves
        // esperar.
        try {
            codigo = codigoDe(linea);
        } catch (const ErrorAccesoOAuth& e) {
            s->write(pagina(400, QStringLiteral("Velmoran: ") + e.mensaje()));
            s->flush();
            s->waitForBytesWritten(1000);
            throw;
        }
        // An empty code answers 400 and the loop continues; a code answers 200 and ends the loop.
        s->write(codigo.isEmpty() ? pagina(400, QStringLiteral("Velmoran: esta dirección no corresponde a un inicio de sesión en curso."))
                                  : pagina(200, QStringLiteral("Velmoran: autorización recibida. Puede cerrar esta ventana y volver al programa.")));
        s->flush();
        s->waitForBytesWritten(1000);
        s->disconnectFromHost();
    }
    // Closed so no further connection is accepted once the code is in hand.
    escucha_.close();

    // redirect_uri must be the same string sent in direccion(); the verifier goes in plain, for
    // the provider to check against the challenge.
    const FormularioOAuth formulario{{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), codigo}, {QStringLiteral("redirect_uri"), redireccion_},
        {QStringLiteral("client_id"), cuenta_.cliente.trimmed()}, {QStringLiteral("code_verifier"), QString::fromLatin1(verificador_)}};
    // The token request uses the default tiempoEspera and the same atencion, so a cancel also ends
    // that wait.
    RedOAuth red{certificados_, atencion};
    const TokensOAuth tokens = pedirTokensOAuth(cuenta_.urlToken, formulario, {}, red);
    // Without a refresh token nothing is stored: every later check would need the browser again.
    if (tokens.renovacion.isEmpty())
        throw ErrorAccesoOAuth(QStringLiteral("El proveedor no da un token de renovación: la cuenta no podría comprobarse sola"));
    // Also records the token's expiry in the account.
    guardarTokensOAuth(cuenta_, tokens, atencion);
}
