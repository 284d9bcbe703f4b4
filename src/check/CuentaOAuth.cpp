/*
 * Stores OAuth settings per POP3 server and user in the shared oauthcuentas table, and keeps the
 * tokens themselves as a JSON object in this workstation's keyring. tokenAccesoVigente reads the
 * tokens through leerTokensOAuth and returns the access token while it is valid. Otherwise it
 * posts a refresh form through pedirTokensOAuth and stores the result with guardarTokensOAuth,
 * which also writes the new expiry back to the table. Every address passes exigirDireccionOAuth
 * before it is stored or contacted, and every token passes tokenOAuthValido before it is kept or
 * used.
 */
#include "check/CuentaOAuth.h"

#include "check/ClientePOP3.h"
#include "core/Llavero.h"
#include "core/OcultarSecretos.h"
#include "db/LecturaPreparada.h"
#include "db/Tmd.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

namespace {

// Each statement carries a MySQL form and a SQLite form. In both, the key (POP3, USUARIO) compares
// case-insensitively, through utf8mb4_general_ci in one and COLLATE NOCASE in the other.
const Sentencia crear(QStringLiteral("CREATE TABLE IF NOT EXISTS oauthcuentas (POP3 VARCHAR(100) NOT NULL, USUARIO VARCHAR(100) NOT NULL, "
                                     "URLAUTORIZACION VARCHAR(500), URLTOKEN VARCHAR(500), CLIENTE VARCHAR(250), AMBITOS VARCHAR(500), "
                                     "CADUCIDAD DATETIME, PRIMARY KEY (POP3, USUARIO)) "
                                     "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS oauthcuentas (POP3 VARCHAR(100) COLLATE NOCASE NOT NULL, "
                   "USUARIO VARCHAR(100) COLLATE NOCASE NOT NULL, URLAUTORIZACION VARCHAR(500), URLTOKEN VARCHAR(500), "
                   "CLIENTE VARCHAR(250), AMBITOS VARCHAR(500), CADUCIDAD DATETIME, PRIMARY KEY (POP3, USUARIO))"));

// Replaces on the key (POP3, USUARIO), so saving an account overwrites its row instead of adding a
// second one.
const Sentencia guardar(QStringLiteral("REPLACE INTO oauthcuentas (POP3, USUARIO, URLAUTORIZACION, URLTOKEN, CLIENTE, AMBITOS, CADUCIDAD) "
                                       "VALUES (:pPop3, :pUsuario, :pAutorizacion, :pToken, :pCliente, :pAmbitos, :pCaducidad)"),
    QStringLiteral("INSERT OR REPLACE INTO oauthcuentas (POP3, USUARIO, URLAUTORIZACION, URLTOKEN, CLIENTE, AMBITOS, CADUCIDAD) "
                   "VALUES (:pPop3, :pUsuario, :pAutorizacion, :pToken, :pCliente, :pAmbitos, :pCaducidad)"));

// An access token this close to its end would die on the way to the server.
constexpr int margenCaducidad = 60;
// A token answer is a small JSON object.
constexpr qint64 limiteRespuesta = 64 * 1024;

QVariantMap clave(const QString& servidor, const QString& usuario)
{
    // The server is trimmed but the user is not, so spaces around a user name give a different
    // key.
    return {{QStringLiteral("pPop3"), servidor.trimmed()}, {QStringLiteral("pUsuario"), usuario}};
}

// Every value of the form but the grant's kind and the client id is a secret.
QString ocultar(const QString& texto, const FormularioOAuth& formulario)
{
    QStringList secretos;
    // For a refresh form {grant_type, refresh_token, client_id}, only the refresh token's value is
    // hidden.
    for (const auto& [nombre, valor] : formulario)
        if (nombre != QLatin1String("grant_type") && nombre != QLatin1String("client_id"))
            secretos << valor;
    return ocultarSecretos(texto, secretos);
}

// What a token service wrote, for a reason: its secrets out, and short.
QString textoServicio(const QString& texto, const FormularioOAuth& formulario)
{
    // Whitespace runs collapse to single spaces before the cut, so the 300 counts compacted
    // characters; a longer text ends in "...".
    constexpr qsizetype largo = 300;
    QString limpio = ocultar(texto, formulario).simplified();
    if (limpio.size() > largo)
        limpio = limpio.left(largo) + QStringLiteral("...");
    return limpio;
}

// Why a request never had an HTTP answer, in words of our own.
QString motivoRed(QNetworkReply::NetworkError error)
{
    // Used only when no HTTP status arrived. A code without a case of its own is shown by its
    // number.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("rechaza la conexión");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("no se encuentra (nombre desconocido)");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("cierra la conexión sin responder");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("no responde");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("presenta un certificado que no es válido ni de confianza "
                              "(las autoridades del sistema y las de \"Certificados de confianza\")");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("no se alcanza a través del proxy");
    default:
        return QStringLiteral("no se puede alcanzar (error de red %1)").arg(static_cast<int>(error));
    }
}

// Every value percent-encoded: a "+" left as it is reads as a space, and tokens hold them.
QByteArray codificarFormulario(const FormularioOAuth& formulario)
{
    QByteArray cuerpo;
    for (const auto& [nombre, valor] : formulario) {
        if (!cuerpo.isEmpty())
            cuerpo += '&';
        // A token "a+b/c" is sent as "a%2Bb%2Fc", so the service reads back the same characters.
        cuerpo += QUrl::toPercentEncoding(nombre) + '=' + QUrl::toPercentEncoding(valor);
    }
    return cuerpo;
}

} // namespace

QList<ProveedorOAuth> proveedoresOAuth()
{
    // Presets for two providers: name, authorization address, token address and space-separated
    // scopes.
    return {{QStringLiteral("Google"), QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"),
                QStringLiteral("https://oauth2.googleapis.com/token"), QStringLiteral("https://mail.google.com/")},
        {QStringLiteral("Microsoft"), QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize"),
            QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token"),
            QStringLiteral("https://outlook.office.com/POP.AccessAsUser.All offline_access")}};
}

QUrl exigirDireccionOAuth(const QString& direccion, const QString& que)
{
    // StrictMode rejects malformed input instead of correcting it. A host is required, and the
    // scheme must be http or https.
    const QUrl url(direccion.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        throw ErrorConexion(QStringLiteral("La dirección %1 no es válida: %2").arg(que, direccion));
    if (url.scheme() == QLatin1String("https"))
        return url;
    // Only an address written as such: a name may resolve anywhere.
    QHostAddress equipo;
    if (equipo.setAddress(url.host()) && equipo.isLoopback())
        return url;
    throw ErrorConexion(QStringLiteral("La dirección %1 no es segura: %2 (se exige https; http solo hacia este equipo, "
                                       "127.0.0.0/8 o ::1)")
            .arg(que, direccion));
}

bool tokenOAuthValido(const QString& token)
{
    // Letters, digits and -._~+/ followed by optional "=" padding. An empty token fails, and so
    // does one holding a space or a quote.
    static const QRegularExpression gramatica(QStringLiteral("^[A-Za-z0-9._~+/-]+=*$"));
    return gramatica.match(token).hasMatch();
}

void asegurarTablaOAuth()
{
    // Once per connection: a server commits whatever is open on a CREATE TABLE.
    const QString tarea = QStringLiteral("tabla de cuentas OAuth");
    // Once a connection carries the mark the CREATE is skipped. On a new connection it runs again,
    // and IF NOT EXISTS makes the repeat harmless.
    if (md->hechoEnConexion(tarea))
        return;
    md->ejecutar(crear);
    md->anotarHechoEnConexion(tarea, true);
}

std::optional<CuentaOAuth> leerCuentaOAuth(const QString& servidor, const QString& usuario)
{
    asegurarTablaOAuth();
    QSqlQuery q = md->consultar(QStringLiteral("SELECT POP3, USUARIO, URLAUTORIZACION, URLTOKEN, CLIENTE, AMBITOS, CADUCIDAD "
                                               "FROM oauthcuentas WHERE POP3 = :pPop3 AND USUARIO = :pUsuario"),
        clave(servidor, usuario));
    if (!q.next())
        return std::nullopt;
    CuentaOAuth c{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
        q.value(4).toString(), q.value(5).toString(), q.value(6).toDateTime()};
    // The column holds UTC wall time, as guardarCuentaOAuth writes it, so the read value is
    // relabelled as UTC without being shifted.
    if (c.caducidad.isValid())
        c.caducidad.setTimeSpec(Qt::UTC);
    return c;
}

void guardarCuentaOAuth(const CuentaOAuth& c)
{
    // Both addresses are checked before the table is touched, so an unsafe one raises and leaves
    // the row unchanged.
    exigirDireccionOAuth(c.urlAutorizacion, QStringLiteral("de autorización"));
    exigirDireccionOAuth(c.urlToken, QStringLiteral("del servicio de tokens"));
    asegurarTablaOAuth();
    QVariantMap valores = clave(c.servidor, c.usuario);
    // An invalid expiry is bound as a typed null string, so CADUCIDAD is stored as NULL.
    valores.insert({{QStringLiteral("pAutorizacion"), c.urlAutorizacion.trimmed()},
        {QStringLiteral("pToken"), c.urlToken.trimmed()}, {QStringLiteral("pCliente"), c.cliente.trimmed()},
        {QStringLiteral("pAmbitos"), c.ambitos.simplified()},
        {QStringLiteral("pCaducidad"),
            c.caducidad.isValid() ? QVariant(c.caducidad.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                  : QVariant(QMetaType(QMetaType::QString))}});
    md->ejecutar(guardar, valores);
}

void quitarCuentaOAuth(const QString& servidor, const QString& usuario)
{
    asegurarTablaOAuth();
    // The keyring entry goes first. A missing keyring is ignored, but any other keyring error
    // raises before the row is deleted.
    try {
        llavero::borrar(claveLlaveroOAuth(servidor, usuario));
    } catch (const ErrorSinLlavero&) {
        // Without a keyring this workstation never held its tokens.
    }
    md->ejecutar(QStringLiteral("DELETE FROM oauthcuentas WHERE POP3 = :pPop3 AND USUARIO = :pUsuario"), clave(servidor, usuario));
}

QString claveLlaveroOAuth(const QString& servidor, const QString& usuario)
{
    // Same shape as the password's key with its own prefix: "oauth2 user@" followed by the server
    // in identificarServidor's form.
    return QStringLiteral("oauth2 %1@%2").arg(usuario, ClientePOP3::identificarServidor(servidor));
}

std::optional<TokensOAuth> leerTokensOAuth(const CuentaOAuth& cuenta, const std::function<bool()>& atencion)
{
    const std::optional<QString> secreto = llavero::leer(claveLlaveroOAuth(cuenta.servidor, cuenta.usuario), atencion);
    if (!secreto)
        return std::nullopt;
    // A secret that is not a JSON object parses to an empty object, so both tokens come out empty
    // and nothing is returned.
    const QJsonObject o = QJsonDocument::fromJson(secreto->toUtf8()).object();
    TokensOAuth t{o.value(QLatin1String("acceso")).toString(), o.value(QLatin1String("renovacion")).toString(), {},
        o.value(QLatin1String("urlToken")).toString()};
    // caducidad is stored as seconds since the epoch and is read back as UTC.
    if (o.contains(QLatin1String("caducidad")))
        t.caducidad = QDateTime::fromSecsSinceEpoch(o.value(QLatin1String("caducidad")).toInteger(), Qt::UTC);
    // When both tokens are empty it counts as none stored. A stored token that fails the grammar
    // raises instead of being dropped, asking for a new sign-in.
    if (t.acceso.isEmpty() && t.renovacion.isEmpty())
        return std::nullopt;
    // Kept by an older version that did not look at them: never sent.
    if ((!t.acceso.isEmpty() && !tokenOAuthValido(t.acceso)) || (!t.renovacion.isEmpty() && !tokenOAuthValido(t.renovacion)))
        throw ErrorAccesoOAuth(QStringLiteral("El acceso guardado en este equipo para %1 no es válido: %2").arg(cuenta.usuario, motivoIniciarSesion));
    return t;
}

void guardarTokensOAuth(CuentaOAuth& cuenta, const TokensOAuth& t, const std::function<bool()>& atencion)
{
    // Checked before anything is written, so a bad answer leaves both the keyring and the table as
    // they were.
    for (const QString* token : {&t.acceso, &t.renovacion})
        if (!token->isEmpty() && !tokenOAuthValido(*token))
            throw ErrorProtocolo(QStringLiteral("El servicio de tokens da un token con caracteres no válidos: no se guarda ni se usa"));
    // Tokens without an address of their own take the account's, so tokenAccesoVigente always has
    // an address to compare against.
    QJsonObject o{{QStringLiteral("acceso"), t.acceso}, {QStringLiteral("renovacion"), t.renovacion},
        {QStringLiteral("urlToken"), t.urlToken.isEmpty() ? cuenta.urlToken.trimmed() : t.urlToken}};
    if (t.caducidad.isValid())
        o.insert(QStringLiteral("caducidad"), t.caducidad.toSecsSinceEpoch());
    llavero::guardar(claveLlaveroOAuth(cuenta.servidor, cuenta.usuario),
        QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)), atencion);
    // Keyring first, then the row, so the table's CADUCIDAD follows the expiry of the tokens just
    // stored.
    cuenta.caducidad = t.caducidad;
    guardarCuentaOAuth(cuenta);
}

TokensOAuth pedirTokensOAuth(const QString& urlToken, const FormularioOAuth& formulario, const QString& renovacion, const RedOAuth& red)
{
    const QUrl url = exigirDireccionOAuth(urlToken, QStringLiteral("del servicio de tokens"));
    const QString servicio = QStringLiteral("El servicio de tokens %1").arg(url.host());
    QNetworkAccessManager gestor;
    QNetworkRequest peticion(url);
    peticion.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    peticion.setRawHeader("Accept", "application/json");
    // A redirect is a failure: the form holds secrets and goes to this address only.
    peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Trusts the default authorities plus any extra certificates red supplies.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!red.certificadosConfianza.isEmpty())
        ssl.addCaCertificates(red.certificadosConfianza);
    peticion.setSslConfiguration(ssl);
    std::unique_ptr<QNetworkReply> respuesta(gestor.post(peticion, codificarFormulario(formulario)));
    // Caps Qt's internal buffer, so the reply cannot pile up far past the limit between readyRead
    // calls.
    respuesta->setReadBufferSize(limiteRespuesta);

    // Read as it comes, so an answer past the limit is stopped at the limit.
    QByteArray cuerpo;
    bool excesiva = false;
    QObject::connect(respuesta.get(), &QNetworkReply::readyRead, respuesta.get(), [&] {
        // Reads at most one byte past the limit, which is enough to know the limit was exceeded;
        // e.g. with 65530 bytes held, up to 7 more are read, and 65537 > 65536 aborts.
        cuerpo += respuesta->read(limiteRespuesta + 1 - cuerpo.size());
        if (cuerpo.size() > limiteRespuesta && !excesiva) {
            excesiva = true;
            respuesta->abort();
        }
    });
    const QDeadlineTimer fin(red.tiempoEspera);
    // A hand-run wait: each pass runs events for at most 50 ms, then checks the deadline and the
    // caller's cancellation before waiting again.
    while (!respuesta->isFinished()) {
        if (fin.hasExpired()) {
            respuesta->abort();
            throw ErrorTiempoAgotado(servicio + QStringLiteral(" no responde: tiempo de espera agotado"));
        }
        if (red.atencion && !red.atencion()) {
            respuesta->abort();
            throw ErrorCancelado(QStringLiteral("Espera al servicio de tokens cancelada por el usuario"));
        }
        QEventLoop bucle;
        QObject::connect(respuesta.get(), &QNetworkReply::finished, &bucle, &QEventLoop::quit);
        QTimer::singleShot(static_cast<int>(std::min<qint64>(fin.remainingTime(), 50)), &bucle, &QEventLoop::quit);
        // User input events are not processed while the wait runs.
        bucle.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (excesiva)
        throw ErrorRespuestaExcesiva(servicio + QStringLiteral(" da una respuesta de más de %1 KB: no es una respuesta de tokens")
                .arg(limiteRespuesta / 1024));
    // Picks up bytes that arrived after the last readyRead, under the same cap.
    if (respuesta->bytesAvailable() > 0)
        cuerpo += respuesta->read(limiteRespuesta + 1 - cuerpo.size());

    const int estado = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 means no HTTP answer came at all, so the network error supplies the reason.
    if (estado == 0)
        throw ErrorConexion(servicio + QLatin1Char(' ') + motivoRed(respuesta->error()));
    if (estado >= 300 && estado < 400)
        throw ErrorProtocolo(servicio + QStringLiteral(" responde con una redirección (%1) en lugar de los tokens: no se sigue").arg(estado));
    QJsonParseError fallo{};
    const QJsonDocument documento = QJsonDocument::fromJson(cuerpo, &fallo);
    // A 401 without a JSON body still means the grant was refused.
    if (fallo.error != QJsonParseError::NoError || !documento.isObject()) {
        if (estado == 401)
            throw ErrorAccesoOAuth(QStringLiteral("%1 rechaza el acceso (401): %2").arg(servicio, motivoIniciarSesion));
        throw ErrorProtocolo(servicio + QStringLiteral(" responde %1 sin una respuesta JSON").arg(estado));
    }
    const QJsonObject o = documento.object();
    const QString error = o.value(QLatin1String("error")).toString();
    // A JSON body with an error field fails even under 200. The detail passes through
    // textoServicio, so no secret from the form reaches the message.
    if (estado != 200 || !error.isEmpty()) {
        const QString detalle = textoServicio(
            error.isEmpty() ? QString::number(estado) : error + QStringLiteral(": ") + o.value(QLatin1String("error_description")).toString(),
            formulario);
        // A grant the provider no longer honours: only a new sign-in helps.
        if (error == QLatin1String("invalid_grant") || estado == 401)
            throw ErrorAccesoOAuth(QStringLiteral("El proveedor rechaza el acceso (%1): %2").arg(detalle, motivoIniciarSesion));
        throw ErrorConexion(servicio + QStringLiteral(" no responde como se espera (%1): %2").arg(estado).arg(detalle));
    }
    // urlToken records the address these tokens came from, for the check in tokenAccesoVigente.
    TokensOAuth t{o.value(QLatin1String("access_token")).toString(), o.value(QLatin1String("refresh_token")).toString(), {},
        url.toString()};
    if (t.acceso.isEmpty())
        throw ErrorProtocolo(servicio + QStringLiteral(" no da un token de acceso"));
    for (const QString* token : {&t.acceso, &t.renovacion})
        if (!token->isEmpty() && !tokenOAuthValido(*token))
            throw ErrorProtocolo(servicio + QStringLiteral(" da un token con caracteres no válidos: no se guarda ni se usa"));
    // An answer without refresh_token keeps the one this request used.
    if (t.renovacion.isEmpty())
        t.renovacion = renovacion;
    // expires_in is capped at ten years. A value of 3600 gives an expiry one hour from now, while
    // 0 or a missing value leaves none.
    const qint64 segundos = o.value(QLatin1String("expires_in")).toVariant().toLongLong();
    if (segundos > 0)
        t.caducidad = QDateTime::currentDateTimeUtc().addSecs(std::min<qint64>(segundos, 10LL * 365 * 24 * 3600));
    return t;
}

QString tokenAccesoVigente(CuentaOAuth& cuenta, bool renovar, const RedOAuth& red)
{
    const std::optional<TokensOAuth> tokens = leerTokensOAuth(cuenta, red.atencion);
    if (!tokens)
        throw ErrorAccesoOAuth(QStringLiteral("Este equipo no tiene acceso guardado para %1: %2").arg(cuenta.usuario, motivoIniciarSesion));
    // A token is valid when present and either without an expiry or more than 60 seconds before
    // it. With an expiry of 10:00:30 at 09:59:45, it is already treated as stale.
    const bool vigente = !tokens->acceso.isEmpty()
        && (!tokens->caducidad.isValid() || QDateTime::currentDateTimeUtc().addSecs(margenCaducidad) < tokens->caducidad);
    // renovar forces a refresh even over a valid token.
    if (vigente && !renovar)
        return tokens->acceso;
    if (tokens->renovacion.isEmpty())
        throw ErrorAccesoOAuth(QStringLiteral("El acceso de %1 ha caducado: %2").arg(cuenta.usuario, motivoIniciarSesion));
    // The shared row is anyone's to write: the refresh token goes only where it came from.
    const QString urlToken = tokens->urlToken.isEmpty() ? cuenta.urlToken : tokens->urlToken;
    // Compared as URLs after trimming, so the refresh token is never sent to an address other than
    // the one the sign-in stored with it.
    if (QUrl(urlToken.trimmed()) != QUrl(cuenta.urlToken.trimmed()))
        throw ErrorAccesoOAuth(QStringLiteral("La dirección del servicio de tokens de %1 ha cambiado desde el inicio de sesión "
                                              "en este equipo (%2): %3")
                .arg(cuenta.usuario, cuenta.urlToken, motivoIniciarSesion));
    const FormularioOAuth formulario{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), tokens->renovacion}, {QStringLiteral("client_id"), cuenta.cliente.trimmed()}};
    // The current refresh token is passed as the fallback for an answer that carries none.
    const TokensOAuth nuevos = pedirTokensOAuth(urlToken, formulario, tokens->renovacion, red);
    guardarTokensOAuth(cuenta, nuevos, red.atencion);
    return nuevos.acceso;
}
