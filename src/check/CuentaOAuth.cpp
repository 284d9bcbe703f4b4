#include "check/CuentaOAuth.h"

#include "check/ClientePOP3.h"
#include "core/Llavero.h"
#include "db/LecturaPreparada.h"
#include "db/Tmd.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace {

const Sentencia crear(QStringLiteral("CREATE TABLE IF NOT EXISTS oauthcuentas (POP3 VARCHAR(100) NOT NULL, USUARIO VARCHAR(100) NOT NULL, "
                                     "URLAUTORIZACION VARCHAR(500), URLTOKEN VARCHAR(500), CLIENTE VARCHAR(250), AMBITOS VARCHAR(500), "
                                     "CADUCIDAD DATETIME, PRIMARY KEY (POP3, USUARIO)) "
                                     "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS oauthcuentas (POP3 VARCHAR(100) COLLATE NOCASE NOT NULL, "
                   "USUARIO VARCHAR(100) COLLATE NOCASE NOT NULL, URLAUTORIZACION VARCHAR(500), URLTOKEN VARCHAR(500), "
                   "CLIENTE VARCHAR(250), AMBITOS VARCHAR(500), CADUCIDAD DATETIME, PRIMARY KEY (POP3, USUARIO))"));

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
    return {{QStringLiteral("pPop3"), servidor.trimmed()}, {QStringLiteral("pUsuario"), usuario}};
}

QString ocultar(QString texto, const FormularioOAuth& formulario)
{
    for (const auto& [nombre, valor] : formulario)
        if (nombre != QLatin1String("grant_type") && nombre != QLatin1String("client_id") && !valor.isEmpty())
            texto.replace(valor, QStringLiteral("***"));
    return texto;
}

// Every value percent-encoded: a "+" left as it is reads as a space, and tokens hold them.
QByteArray codificarFormulario(const FormularioOAuth& formulario)
{
    QByteArray cuerpo;
    for (const auto& [nombre, valor] : formulario) {
        if (!cuerpo.isEmpty())
            cuerpo += '&';
        cuerpo += QUrl::toPercentEncoding(nombre) + '=' + QUrl::toPercentEncoding(valor);
    }
    return cuerpo;
}

} // namespace

QList<ProveedorOAuth> proveedoresOAuth()
{
    return {{QStringLiteral("Google"), QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"),
                QStringLiteral("https://oauth2.googleapis.com/token"), QStringLiteral("https://mail.google.com/")},
        {QStringLiteral("Microsoft"), QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize"),
            QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token"),
            QStringLiteral("https://outlook.office.com/POP.AccessAsUser.All offline_access")}};
}

void asegurarTablaOAuth()
{
    // Once per connection: a server commits whatever is open on a CREATE TABLE.
    const QString tarea = QStringLiteral("tabla de cuentas OAuth");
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
    if (c.caducidad.isValid())
        c.caducidad.setTimeSpec(Qt::UTC);
    return c;
}

void guardarCuentaOAuth(const CuentaOAuth& c)
{
    asegurarTablaOAuth();
    QVariantMap valores = clave(c.servidor, c.usuario);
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
    try {
        llavero::borrar(claveLlaveroOAuth(servidor, usuario));
    } catch (const ErrorSinLlavero&) {
        // Without a keyring this workstation never held its tokens.
    }
    md->ejecutar(QStringLiteral("DELETE FROM oauthcuentas WHERE POP3 = :pPop3 AND USUARIO = :pUsuario"), clave(servidor, usuario));
}

QString claveLlaveroOAuth(const QString& servidor, const QString& usuario)
{
    return QStringLiteral("oauth2 %1@%2").arg(usuario, ClientePOP3::identificarServidor(servidor));
}

std::optional<TokensOAuth> leerTokensOAuth(const CuentaOAuth& cuenta)
{
    const std::optional<QString> secreto = llavero::leer(claveLlaveroOAuth(cuenta.servidor, cuenta.usuario));
    if (!secreto)
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(secreto->toUtf8()).object();
    TokensOAuth t{o.value(QLatin1String("acceso")).toString(), o.value(QLatin1String("renovacion")).toString(), {}};
    if (o.contains(QLatin1String("caducidad")))
        t.caducidad = QDateTime::fromSecsSinceEpoch(o.value(QLatin1String("caducidad")).toInteger(), Qt::UTC);
    if (t.acceso.isEmpty() && t.renovacion.isEmpty())
        return std::nullopt;
    return t;
}

void guardarTokensOAuth(CuentaOAuth& cuenta, const TokensOAuth& t)
{
    QJsonObject o{{QStringLiteral("acceso"), t.acceso}, {QStringLiteral("renovacion"), t.renovacion}};
    if (t.caducidad.isValid())
        o.insert(QStringLiteral("caducidad"), t.caducidad.toSecsSinceEpoch());
    llavero::guardar(claveLlaveroOAuth(cuenta.servidor, cuenta.usuario),
        QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    cuenta.caducidad = t.caducidad;
    guardarCuentaOAuth(cuenta);
}

TokensOAuth pedirTokensOAuth(const QString& urlToken, const FormularioOAuth& formulario, const QString& renovacion, int tiempoEspera)
{
    const QUrl url(urlToken.trimmed());
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        throw ErrorConexion(QStringLiteral("La dirección del servicio de tokens no es válida: %1").arg(urlToken));
    QNetworkAccessManager red;
    QNetworkRequest peticion(url);
    peticion.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    peticion.setRawHeader("Accept", "application/json");
    peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> respuesta(red.post(peticion, codificarFormulario(formulario)));
    respuesta->setReadBufferSize(limiteRespuesta);

    QEventLoop bucle;
    QObject::connect(respuesta.get(), &QNetworkReply::finished, &bucle, &QEventLoop::quit);
    QObject::connect(respuesta.get(), &QNetworkReply::downloadProgress, &bucle, [&](qint64 recibido, qint64) {
        if (recibido > limiteRespuesta)
            respuesta->abort();
    });
    QTimer::singleShot(tiempoEspera, &bucle, &QEventLoop::quit);
    if (!respuesta->isFinished())
        bucle.exec(QEventLoop::ExcludeUserInputEvents);
    if (!respuesta->isFinished()) {
        respuesta->abort();
        throw ErrorTiempoAgotado(QStringLiteral("Tiempo de espera agotado con el servicio de tokens %1").arg(url.host()));
    }

    const int estado = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray cuerpo = respuesta->read(limiteRespuesta);
    const QJsonObject o = QJsonDocument::fromJson(cuerpo).object();
    const QString error = o.value(QLatin1String("error")).toString();
    if (!error.isEmpty() || estado >= 400 || respuesta->error() != QNetworkReply::NoError) {
        const QString detalle = ocultar(error.isEmpty() ? respuesta->errorString()
                                                        : error + QStringLiteral(": ") + o.value(QLatin1String("error_description")).toString(),
            formulario);
        // A grant the provider no longer honours: only a new sign-in helps.
        if (error == QLatin1String("invalid_grant") || estado == 401)
            throw ErrorAccesoOAuth(QStringLiteral("El proveedor rechaza el acceso (%1): %2").arg(detalle, motivoIniciarSesion));
        throw ErrorConexion(QStringLiteral("El servicio de tokens %1 no responde como se espera: %2").arg(url.host(), detalle));
    }
    TokensOAuth t{o.value(QLatin1String("access_token")).toString(), o.value(QLatin1String("refresh_token")).toString(), {}};
    if (t.acceso.isEmpty())
        throw ErrorConexion(QStringLiteral("El servicio de tokens %1 no da un token de acceso").arg(url.host()));
    if (t.renovacion.isEmpty())
        t.renovacion = renovacion;
    const qint64 segundos = o.value(QLatin1String("expires_in")).toVariant().toLongLong();
    if (segundos > 0)
        t.caducidad = QDateTime::currentDateTimeUtc().addSecs(segundos);
    return t;
}

QString tokenAccesoVigente(CuentaOAuth& cuenta, bool renovar)
{
    const std::optional<TokensOAuth> tokens = leerTokensOAuth(cuenta);
    if (!tokens)
        throw ErrorAccesoOAuth(QStringLiteral("Este equipo no tiene acceso guardado para %1: %2").arg(cuenta.usuario, motivoIniciarSesion));
    const bool vigente = !tokens->acceso.isEmpty()
        && (!tokens->caducidad.isValid() || QDateTime::currentDateTimeUtc().addSecs(margenCaducidad) < tokens->caducidad);
    if (vigente && !renovar)
        return tokens->acceso;
    if (tokens->renovacion.isEmpty())
        throw ErrorAccesoOAuth(QStringLiteral("El acceso de %1 ha caducado: %2").arg(cuenta.usuario, motivoIniciarSesion));
    const FormularioOAuth formulario{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), tokens->renovacion}, {QStringLiteral("client_id"), cuenta.cliente.trimmed()}};
    const TokensOAuth nuevos = pedirTokensOAuth(cuenta.urlToken, formulario, tokens->renovacion);
    guardarTokensOAuth(cuenta, nuevos);
    return nuevos.acceso;
}
