// Accounts that sign in with OAuth 2.0: a sign-in through a test authorization server,
// sessions with XOAUTH2 on a real Dovecot that asks that server about each token, the
// tokens in a private keyring.
#include "check/CicloComprobacion.h"
#include "check/ContrasenaLlavero.h"
#include "check/ClientePOP3.h"
#include "check/CuentaOAuth.h"
#include "check/InicioSesionOAuth.h"
#include "check/SesionCorreo.h"
#include "core/Llavero.h"
#include "MensajesPrueba.h"
#include "support/DialogosGuion.h"
#include "support/EntornoPrueba.h"
#include "support/LlaveroPrivado.h"
#include "support/ServidorAutorizacion.h"
#include "support/ServidorDovecot.h"
#include "support/ServidorPOP3Guion.h"
#include "support/VentanaPrueba.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

class SesionOAuth : public PruebaBD {
protected:
    void SetUp() override
    {
        PruebaBD::SetUp();
        LlaveroPrivado::instancia();
        // Without the mail server's CA certificates, the POP3 client's TLS handshake with the test
        // server would fail verification, and no test could reach authentication.
        sesion.IdPOP31.anadirCertificadosCA(dovecot().certificados());
        configuracion.logErroresImportante = true;
    }
    static ServidorDovecot& dovecot() { return ServidorDovecot::instancia(); }
    // Returns the TEXTO column of the log table in ID order. Tests print it when an assertion
    // fails and search it for token text.
    QStringList registro() const { return columna(QStringLiteral("select TEXTO from log order by ID")); }

    // A mailbox with these messages whose user signs in at the authorization server.
    CuentaOAuth cuentaNueva(const QList<QByteArray>& mensajes)
    {
        // The mailbox gets a password that the OAuth path never sends. The returned user name is
        // what the authorization server and the account use.
        const QString usuario = dovecot().crearBuzon(QStringLiteral("sin-uso"), mensajes);
        // Points the per-test authorization server at this user, so the tokens it issues belong to
        // the mailbox just created.
        autorizacion.establecerUsuario(usuario);
        // Both endpoints point at this test's authorization server. The last member is left empty.
        return {dovecot().servidor(), usuario, autorizacion.url(QStringLiteral("/autorizar")),
            autorizacion.url(QStringLiteral("/token")), QStringLiteral("velmoran-pruebas"), QStringLiteral("correo"), {}};
    }
    // Signs in as the user would: the browser goes to the provider and comes back.
    CuentaOAuth iniciarSesion(const CuentaOAuth& cuenta)
    {
        // The browser is simulated by navegar on another thread. esperar blocks until the redirect
        // comes back, and only after that does get() return the page the browser was shown.
        InicioSesionOAuth inicio(cuenta);
        std::future<QByteArray> navegador = navegar(inicio.direccion());
        inicio.esperar();
        const QByteArray pagina = navegador.get();
        EXPECT_TRUE(pagina.startsWith("HTTP/1.1 200")) << pagina.toStdString();
        EXPECT_TRUE(pagina.contains("autorización recibida")) << pagina.toStdString();
        // Returns the account as the finished sign-in left it, which later tests use to read its
        // saved row and keyring entry.
        return inicio.cuenta();
    }

    // Built anew with each fixture, so counters such as renovaciones() and peticionesToken() start
    // from zero in every test. It is given the mail server's introspection port.
    ServidorAutorizacion autorizacion{dovecot().puertoIntrospeccion()};
    // A fresh session per test; SetUp adds the mail server's CA certificates to its POP3 client.
    SesionCorreo sesion;
};
VELMORAN_EN_AMBOS_MOTORES(SesionOAuth);

TEST_P(SesionOAuth, iniciaSesionYLeeConXOAUTH2SobreTLS)
{
    // Two messages, so the mailbox count checked after connecting is 2.
    const CuentaOAuth cuenta = iniciarSesion(cuentaNueva({MensajesPrueba::textoSimple(), MensajesPrueba::multipart()}));

    // The set-up is in our own table; the tokens only in the keyring.
    const std::optional<CuentaOAuth> guardada = leerCuentaOAuth(cuenta.servidor, cuenta.usuario);
    ASSERT_TRUE(guardada);
    EXPECT_EQ(guardada->urlToken, cuenta.urlToken);
    EXPECT_EQ(guardada->cliente, QStringLiteral("velmoran-pruebas"));
    // The default token lifetime leaves the saved expiry in the future, which is why no refresh is
    // expected below.
    EXPECT_GT(guardada->caducidad, QDateTime::currentDateTimeUtc());
    const std::optional<TokensOAuth> tokens = leerTokensOAuth(*guardada);
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->acceso, autorizacion.ultimoAcceso());
    EXPECT_FALSE(tokens->renovacion.isEmpty());
    // Every column of every row in oauthcuentas is compared with both tokens, so neither may
    // appear anywhere in the shared table.
    QSqlQuery q = datos->consultar(QStringLiteral("select * from oauthcuentas"));
    while (q.next())
        for (int i = 0; i < q.record().count(); ++i) {
            EXPECT_NE(q.value(i).toString(), tokens->acceso);
            EXPECT_NE(q.value(i).toString(), tokens->renovacion);
        }

    // An empty password is passed, so the session has to find the OAuth account saved for this
    // server and user.
    sesion.conectarServidor(cuenta.servidor, cuenta.usuario, {});
    // On failure this prints the session's reason, the application log and the last 2000
    // characters of the mail server's log.
    ASSERT_TRUE(sesion.IdPOP31.conectado()) << sesion.motivoFallo.toStdString() << registro().join('\n').toStdString()
                                            << dovecot().registro().right(2000).toStdString();
    EXPECT_TRUE(sesion.IdPOP31.cifrado());
    EXPECT_EQ(sesion.IdPOP31.contarMensajes(), 2);
    EXPECT_EQ(sesion.leerMensaje(1, cuenta.usuario).ASUNTO, QStringLiteral("Sencillo"));
    // Zero refreshes: the access token is used exactly as the sign-in stored it.
    EXPECT_EQ(autorizacion.renovaciones(), 0);
}

TEST_P(SesionOAuth, unTokenCaducadoSeRenuevaAntesDeLaSesion)
{
    // Issued already run out: the session refreshes it first.
    autorizacion.establecerDuracion(0);
    // The lifetime is 0, so the token stored by this sign-in has already expired when the session
    // reads it.
    const CuentaOAuth cuenta = iniciarSesion(cuentaNueva({MensajesPrueba::textoSimple()}));
    // Restored to 3600 s before connecting, so the refreshed token lives an hour. The check
    // against now + 3000 s leaves margin for the time the test takes.
    autorizacion.establecerDuracion(3600);
    sesion.conectarServidor(cuenta.servidor, cuenta.usuario, {});
    ASSERT_TRUE(sesion.IdPOP31.conectado()) << sesion.motivoFallo.toStdString();
    EXPECT_EQ(autorizacion.renovaciones(), 1);
    // After the refresh, the keyring holds the latest access token the server issued.
    EXPECT_EQ(leerTokensOAuth(cuenta)->acceso, autorizacion.ultimoAcceso());
    EXPECT_GT(leerCuentaOAuth(cuenta.servidor, cuenta.usuario)->caducidad, QDateTime::currentDateTimeUtc().addSecs(3000));

    // A token this workstation holds for valid that the provider let run out: the
    // server refuses it, and one refresh later the session opens.
    autorizacion.caducarAccesos();
    sesion.conectarServidor(cuenta.servidor, cuenta.usuario, {});
    ASSERT_TRUE(sesion.IdPOP31.conectado()) << sesion.motivoFallo.toStdString();
    // The counter moves from 1 to 2: exactly one further refresh is done after the refusal.
    EXPECT_EQ(autorizacion.renovaciones(), 2);
}

TEST_P(SesionOAuth, unAccesoRevocadoPideIniciarSesionSinDetenerLaComprobacion)
{
    const CuentaOAuth revocada = iniciarSesion(cuentaNueva({MensajesPrueba::textoSimple()}));
    const QString otra = dovecot().crearBuzon(QStringLiteral("clave-buena"), {MensajesPrueba::multipart()});
    // Two active accounts are inserted: the OAuth one with an empty password and one that logs in
    // with a password. The checks below expect the results in this order.
    for (const auto& [usuario, contrasena] : {std::pair{revocada.usuario, QString()}, std::pair{otra, QStringLiteral("clave-buena")}})
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), usuario + QStringLiteral("@local")},
            {QStringLiteral("POP3"), dovecot().servidor()}, {QStringLiteral("USUARIO"), usuario},
            {QStringLiteral("CONTRASENA"), contrasena}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
    // Revoked after the sign-in, so the keyring still holds tokens that the server now refuses.
    autorizacion.revocar(revocada.usuario);

    // A timer check: no box, no browser; the account says what to do and the next one is read.
    DialogosGuion dialogos;
    VentanaPrueba ventana;
    CicloComprobacion ciclo{ventana, sesion};
    ciclo.actComprobarEMailExecute(false);
    // Both accounts are reported even though the first one fails.
    ASSERT_EQ(ventana.cuentas.size(), 2);
    EXPECT_FALSE(ventana.cuentas[0].leida);
    EXPECT_TRUE(ventana.cuentas[0].motivo.contains(motivoIniciarSesion)) << ventana.cuentas[0].motivo.toStdString();
    EXPECT_TRUE(ventana.cuentas[1].leida) << ventana.cuentas[1].motivo.toStdString();
    EXPECT_EQ(ventana.cuentas[1].mensajes, 1);
    EXPECT_TRUE(dialogos.registro.isEmpty()) << dialogos.registro.join('\n').toStdString();
    // Never a token in the log.
    const TokensOAuth tokens = *leerTokensOAuth(revocada);
    for (const QString& linea : registro()) {
        EXPECT_FALSE(linea.contains(tokens.acceso)) << linea.toStdString();
        EXPECT_FALSE(linea.contains(tokens.renovacion)) << linea.toStdString();
    }
}

TEST_P(SesionOAuth, sinTokensEnEsteEquipoPideIniciarSesion)
{
    const CuentaOAuth cuenta = cuentaNueva({});
    // Only the account's row is saved; this workstation's keyring has no tokens for it.
    guardarCuentaOAuth(cuenta);
    sesion.conectarServidor(cuenta.servidor, cuenta.usuario, {});
    EXPECT_FALSE(sesion.IdPOP31.conectado());
    EXPECT_TRUE(sesion.motivoFallo.contains(motivoIniciarSesion)) << sesion.motivoFallo.toStdString();
    // Back to the password: the row and the tokens go.
    quitarCuentaOAuth(cuenta.servidor, cuenta.usuario);
    EXPECT_FALSE(leerCuentaOAuth(cuenta.servidor, cuenta.usuario));
}

TEST_P(SesionOAuth, elNavegadorQueVuelveSinPermisoOConOtroEstado)
{
    const CuentaOAuth cuenta = cuentaNueva({});
    InicioSesionOAuth inicio(cuenta);
    // The redirect listener is on the IPv4 loopback address with a port chosen at run time.
    EXPECT_TRUE(inicio.redireccion().startsWith(QStringLiteral("http://127.0.0.1:")));
    // A request that is not this attempt's answer is turned away and the wait goes on;
    // the provider's refusal ends it.
    std::future<QByteArray> extrano = navegar(QUrl(inicio.redireccion() + QStringLiteral("?code=x&state=otro")));
    std::future<QByteArray> negado;
    QString motivo;
    try {
        // The callback runs while esperar waits, for at most 60000. Once the stray request has its
        // 400 answer, the callback sends the provider's refusal with this attempt's own state,
        // read from the authorization address.
        inicio.esperar([&] {
        // get() leaves the future invalid, so valid() makes the refusal go out only once.
        if (extrano.valid() && extrano.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            EXPECT_TRUE(extrano.get().startsWith("HTTP/1.1 400"));
            QUrlQuery q(inicio.direccion());
            // Form-encoded, as providers send it: "+" for a space.
            negado = navegar(QUrl(inicio.redireccion()
                + QStringLiteral("?error=access_denied&error_description=El+usuario+deneg%C3%B3+el+acceso&state=")
                + q.queryItemValue(QStringLiteral("state"))));
        }
        return true;
    }, 60000);
    } catch (const ErrorAccesoOAuth& e) {
        motivo = e.mensaje();
    }
    // The provider's text arrives form-encoded: "+" becomes a space and %C3%B3 becomes ó, then the
    // text is shown after the error code.
    EXPECT_EQ(motivo, QStringLiteral("El proveedor no concede el acceso (access_denied El usuario denegó el acceso)"));
    EXPECT_TRUE(negado.get().startsWith("HTTP/1.1 400"));
    // A refused sign-in leaves no account row behind.
    EXPECT_FALSE(leerCuentaOAuth(cuenta.servidor, cuenta.usuario));
}

// A password kept in this workstation's keyring instead of the shared column.
TEST_P(SesionOAuth, laCuentaSinContrasenaEnLaBaseLaTomaDelLlavero)
{
    // The mailbox password is the one later put in the keyring.
    const QString usuario = dovecot().crearBuzon(QStringLiteral("clave-en-llavero"), {MensajesPrueba::textoSimple()});

    // Nothing kept yet: the server refuses the empty password, as it always did.
    sesion.conectarServidor(dovecot().servidor(), usuario, {});
    EXPECT_FALSE(sesion.IdPOP31.conectado());
    EXPECT_EQ(sesion.motivoFallo, QStringLiteral("usuario o contraseña rechazados"));

    // Keyed by server and user, as the session looks it up when the password argument is empty.
    guardarContrasenaLlavero(dovecot().servidor(), usuario, QStringLiteral("clave-en-llavero"));
    sesion.conectarServidor(dovecot().servidor(), usuario, {});
    ASSERT_TRUE(sesion.IdPOP31.conectado()) << sesion.motivoFallo.toStdString();
    EXPECT_EQ(sesion.IdPOP31.contarMensajes(), 1);
    // A password in the column still wins.
    sesion.conectarServidor(dovecot().servidor(), usuario, QStringLiteral("otra"));
    EXPECT_FALSE(sesion.IdPOP31.conectado());
}

// Refreshing with a refresh token that carries the characters a form must encode.
const QString renovacionPrueba = QStringLiteral("1//0gRe+fr/eSh=");
// Name and value pairs of a refresh request, shared by the token-service tests below.
const FormularioOAuth formularioRenovacion{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
    {QStringLiteral("refresh_token"), renovacionPrueba}, {QStringLiteral("client_id"), QStringLiteral("velmoran-pruebas")}};

// Builds a raw HTTP/1.1 response. Content-Length is the body's byte count, and otras goes just
// before the blank line, so each header in it must end in CRLF. For example, estado "200 OK" with
// body "ab" gives "Content-Length: 2" and ends "\r\n\r\nab".
QByteArray respuestaHttp(const QByteArray& estado, const QByteArray& tipo, const QByteArray& cuerpo, const QByteArray& otras = {})
{
    return "HTTP/1.1 " + estado + "\r\nContent-Type: " + tipo + "\r\nContent-Length: " + QByteArray::number(cuerpo.size())
        + "\r\nConnection: close\r\n" + otras + "\r\n" + cuerpo;
}

// A compact JSON token answer with a lifetime of 3600 seconds.
QByteArray tokensJSON(const QString& acceso, const QString& renovacion = QStringLiteral("renovacion-buena"))
{
    return QJsonDocument(QJsonObject{{QStringLiteral("access_token"), acceso}, {QStringLiteral("refresh_token"), renovacion},
                             {QStringLiteral("expires_in"), 3600}})
        .toJson(QJsonDocument::Compact);
}

TEST_P(SesionOAuth, lasDireccionesSeExigenAlGuardarYEnCadaRenovacion)
{
    // When saved: by the sign-in and by the account's row.
    CuentaOAuth insegura = cuentaNueva({});
    insegura.urlToken = QStringLiteral("http://tokens.example.com/token");
    // Plain http to a named host is refused when the sign-in is built and when the row is saved.
    EXPECT_THROW(InicioSesionOAuth{insegura}, ErrorConexion);
    EXPECT_THROW(guardarCuentaOAuth(insegura), ErrorConexion);
    insegura = cuentaNueva({});
    insegura.urlAutorizacion = QStringLiteral("http://login.example.com/autorizar");
    EXPECT_THROW(InicioSesionOAuth{insegura}, ErrorConexion);
    // The refused authorization address left no row.
    EXPECT_FALSE(leerCuentaOAuth(insegura.servidor, insegura.usuario));

    // When read: the shared row is rewritten after the sign-in. The refresh token goes
    // nowhere but where it came from; tokens kept before that was noted still never
    // travel over plain http to another machine.
    autorizacion.establecerDuracion(0);
    const CuentaOAuth cuenta = iniciarSesion(cuentaNueva({MensajesPrueba::textoSimple()}));
    const TokensOAuth tokens = *leerTokensOAuth(cuenta);
    // Written in the keyring's JSON form (acceso, renovacion, caducidad 0) with no record of the
    // address the tokens came from.
    const QString antiguas = QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("acceso"), tokens.acceso},
        {QStringLiteral("renovacion"), tokens.renovacion}, {QStringLiteral("caducidad"), 0}}).toJson(QJsonDocument::Compact));
    // Each case gives the address written into the row, whether the old keyring entry is written
    // first, and the reason expected. With tokens from the sign-in, a changed address means
    // signing in again. With the older entry, plain http to another machine is refused as not
    // secure.
    const struct {
        QString fila;
        bool guardadasAntes;
        QString motivo;
    } casos[] = {
        {QStringLiteral("http://tokens.example.com/token"), false, motivoIniciarSesion},
        {QStringLiteral("https://tokens.example.com/token"), false, motivoIniciarSesion},
        {QStringLiteral("http://192.0.2.10/token"), true, QStringLiteral("no es segura")},
    };
    // A baseline for the count of token requests; it must be unchanged after all cases.
    const qsizetype peticiones = autorizacion.peticionesToken().size();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.fila.toStdString());
        if (c.guardadasAntes)
            llavero::guardar(claveLlaveroOAuth(cuenta.servidor, cuenta.usuario), antiguas);
        datos->ejecutar(QStringLiteral("update oauthcuentas set URLTOKEN = :u"), QVariantMap{{QStringLiteral("u"), c.fila}});
        sesion.conectarServidor(cuenta.servidor, cuenta.usuario, {});
        EXPECT_FALSE(sesion.IdPOP31.conectado());
        EXPECT_TRUE(sesion.motivoFallo.contains(c.motivo)) << sesion.motivoFallo.toStdString();
    }
    EXPECT_EQ(autorizacion.peticionesToken().size(), peticiones);
    // No case refreshed through the test server either.
    EXPECT_EQ(autorizacion.renovaciones(), 0);
}

TEST_P(SesionOAuth, soloUnaRespuesta200ConJSONDaTokens)
{
    // A body holding tokens, used to show that anything other than a 200 JSON answer is never
    // taken as tokens.
    const QByteArray conTokens = tokensJSON(QStringLiteral("acceso-robado"));
    // The error description quotes the refresh token both percent-encoded and in upper case. The
    // expected reason shows both forms replaced by "***".
    const QByteArray eco = QJsonDocument(QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_request")},
        {QStringLiteral("error_description"), QStringLiteral("refresh_token=%1 (%2) desconocido")
                                                 .arg(QString::fromLatin1(QUrl::toPercentEncoding(renovacionPrueba)), renovacionPrueba.toUpper())}})
                               .toJson(QJsonDocument::Compact);
    using T = ServidorAutorizacion::Token;
    // As the expected reasons show: Forzada answers with the given bytes, Infinita sends a body
    // with no end, and Silencio never answers.
    const struct {
        const char* caso;
        T modo;
        QByteArray respuesta;
        QString motivo;
    } casos[] = {
        {"302 holding tokens", T::Forzada, respuestaHttp("302 Found", "application/json", conTokens, "Location: https://otro.example.com/\r\n"),
            QStringLiteral("redirección (302)")},
        {"301 holding tokens", T::Forzada, respuestaHttp("301 Moved Permanently", "application/json", conTokens), QStringLiteral("redirección (301)")},
        {"400 without JSON", T::Forzada, respuestaHttp("400 Bad Request", "text/html", "<html>mal</html>"), QStringLiteral("400 sin una respuesta JSON")},
        {"200 without JSON", T::Forzada, respuestaHttp("200 OK", "text/plain", "access_token=x"), QStringLiteral("200 sin una respuesta JSON")},
        {"huge", T::Forzada, respuestaHttp("200 OK", "application/json", tokensJSON(QString(1024 * 1024, QLatin1Char('a')))),
            QStringLiteral("más de 64 KB")},
        {"endless", T::Infinita, {}, QStringLiteral("más de 64 KB")},
        {"silent", T::Silencio, {}, QStringLiteral("no responde")},
        {"the secret echoed back", T::Forzada, respuestaHttp("400 Bad Request", "application/json", eco), QStringLiteral("invalid_request: refresh_token=*** (***) desconocido")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        autorizacion.establecerToken(c.modo, c.respuesta);
        try {
            // A new network object for each case, with a 2000 wait limit that keeps the silent
            // case short.
            RedOAuth red;
            red.tiempoEspera = 2000;
            pedirTokensOAuth(autorizacion.url(QStringLiteral("/token")), formularioRenovacion, {}, red);
            ADD_FAILURE() << "taken as tokens";
        } catch (const ErrorAccesoOAuth& e) {
            // A provider refusal would mean the answer was read as a valid OAuth error. Every case
            // here must end as a connection error instead.
            ADD_FAILURE() << e.mensaje().toStdString();
        } catch (const ErrorConexion& e) {
            EXPECT_TRUE(e.mensaje().startsWith(QStringLiteral("El servicio de tokens 127.0.0.1 "))) << e.mensaje().toStdString();
            EXPECT_TRUE(e.mensaje().contains(c.motivo)) << e.mensaje().toStdString();
            EXPECT_FALSE(e.mensaje().contains(QStringLiteral("0gRe"), Qt::CaseInsensitive)) << e.mensaje().toStdString();
        }
    }
}

TEST_P(SesionOAuth, elServicioDeTokensHttpsSeVerificaComoElServidorDeCorreo)
{
    // Its certificate comes from the authority in "Certificados de confianza".
    ServidorAutorizacion https(0, dovecot().ficheroCertificados(), dovecot().ficheroClave());
    CuentaOAuth cuenta{dovecot().servidor(), dovecot().crearBuzon(QStringLiteral("sin-uso"), {}), https.url(QStringLiteral("/autorizar")),
        https.url(QStringLiteral("/token")), QStringLiteral("velmoran-pruebas"), QStringLiteral("correo"), {}};
    // Already expired 60 s ago, so connecting must refresh first. The server does not know this
    // refresh token.
    guardarTokensOAuth(cuenta, {QStringLiteral("acceso"), QStringLiteral("desconocida"), QDateTime::currentDateTimeUtc().addSecs(-60), {}});
    for (const bool confiada : {false, true}) {
        SCOPED_TRACE(confiada);
        // An empty value means no trusted certificate file is configured.
        configuracion.certificadosConfianza = confiada ? dovecot().ficheroCertificados() : QString();
        // A new session whose POP3 client never received the CA certificates, so only the
        // configured trusted file can make the https token service verify.
        SesionCorreo otra;
        otra.conectarServidor(cuenta.servidor, cuenta.usuario, {});
        EXPECT_FALSE(otra.IdPOP31.conectado());
        // Trusted, the request arrives and the unknown refresh token is refused.
        EXPECT_TRUE(otra.motivoFallo.contains(confiada ? motivoIniciarSesion : QStringLiteral("certificado"))) << otra.motivoFallo.toStdString();
        // Untrusted, the handshake fails before any request reaches the server; trusted, exactly
        // one request arrives.
        EXPECT_EQ(https.peticionesToken().size(), confiada ? 1 : 0);
    }
}

TEST_P(SesionOAuth, unTokenQueNoEsDeLaGramaticaNoSeGuardaNiSeEnvia)
{
    // A token built only from characters the bearer token grammar allows, with "=" only at the
    // end.
    const QString bueno = QStringLiteral("ya29.A0-b_c~d+e/f==");
    const struct {
        const char* caso;
        QString acceso, renovacion;
    } casos[] = {
        {"^A rewriting the SASL string", bueno + QStringLiteral("\x01user=mallory"), QStringLiteral("r")},
        {"CR LF", bueno + QStringLiteral("\r\nQUIT"), QStringLiteral("r")},
        {"space", QStringLiteral("ya29 abc"), QStringLiteral("r")},
        {"non-ASCII", QStringLiteral("ya29.añb"), QStringLiteral("r")},
        {"in the refresh token", bueno, QStringLiteral("1//r\x01")},
        {"= inside", QStringLiteral("ya29=abc"), QStringLiteral("r")},
    };
    EXPECT_TRUE(tokenOAuthValido(bueno));
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // In each case at least one of the two tokens breaks the grammar.
        EXPECT_FALSE(tokenOAuthValido(c.acceso) && tokenOAuthValido(c.renovacion));
        // Given at the sign-in: refused, and nothing kept.
        const CuentaOAuth cuenta = cuentaNueva({});
        // The server is forced to hand out this case's tokens at the sign-in.
        autorizacion.establecerToken(ServidorAutorizacion::Token::Forzada,
            respuestaHttp("200 OK", "application/json", tokensJSON(c.acceso, c.renovacion)));
        InicioSesionOAuth inicio(cuenta);
        std::future<QByteArray> navegador = navegar(inicio.direccion());
        EXPECT_THROW(inicio.esperar(), ErrorProtocolo);
        // Lets the simulated browser finish before the next case.
        navegador.get();
        EXPECT_FALSE(leerCuentaOAuth(cuenta.servidor, cuenta.usuario));
        EXPECT_FALSE(leerTokensOAuth(cuenta));

        // Already in the keyring (kept by an older version): never sent.
        guardarCuentaOAuth(cuenta);
        // Written straight into the keyring in its JSON form, bypassing the check done at the
        // sign-in.
        llavero::guardar(claveLlaveroOAuth(cuenta.servidor, cuenta.usuario),
            QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("acceso"), c.acceso}, {QStringLiteral("renovacion"), c.renovacion}})
                    .toJson(QJsonDocument::Compact)));
        sesion.conectarServidor(cuenta.servidor, cuenta.usuario, {});
        EXPECT_FALSE(sesion.IdPOP31.conectado());
        EXPECT_TRUE(sesion.motivoFallo.contains(motivoIniciarSesion)) << sesion.motivoFallo.toStdString();
        // The mail server's log has no trace of the user, so no connection was attempted with the
        // bad token.
        EXPECT_FALSE(dovecot().registro().contains(cuenta.usuario)) << "the server was never asked";
    }
}

} // namespace

TEST(DireccionOAuth, httpsOHttpHaciaEsteEquipo)
{
    // The cases show the rule: https to any host is allowed, but http only to loopback address
    // literals in 127.x or ::1. Names, localhost included, IPv4-mapped IPv6 addresses, other
    // schemes, an empty host and a missing scheme are refused.
    const struct {
        const char* direccion;
        bool admitida;
    } casos[] = {
        {"https://oauth2.ejemplo.com/token", true},
        {"https://192.0.2.10:8443/token", true},
        {"http://127.0.0.1:8080/token", true},
        {"http://127.0.0.2:8080/token", true},
        {"http://[::1]:8080/token", true},
        {"http://tokens.example.com/token", false},
        {"http://192.0.2.10/token", false},
        // A name may resolve anywhere.
        {"http://localhost:8080/token", false},
        {"http://[::ffff:192.0.2.10]/token", false},
        {"ftp://127.0.0.1/token", false},
        {"https:///token", false},
        {"tokens.example.com/token", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.direccion);
        if (c.admitida) {
            EXPECT_NO_THROW(exigirDireccionOAuth(QString::fromLatin1(c.direccion), QStringLiteral("del servicio de tokens")));
            continue;
        }
        try {
            exigirDireccionOAuth(QString::fromLatin1(c.direccion), QStringLiteral("del servicio de tokens"));
            ADD_FAILURE() << "accepted";
        } catch (const ErrorConexion& e) {
            // The message joins a fixed prefix with the caller's phrase.
            EXPECT_TRUE(e.mensaje().startsWith(QStringLiteral("La dirección del servicio de tokens no es"))) << e.mensaje().toStdString();
        }
        // Never asked: the refresh token does not leave.
        EXPECT_THROW(pedirTokensOAuth(QString::fromLatin1(c.direccion), formularioRenovacion), ErrorConexion);
    }
}

// A token never crosses a connection without TLS.
TEST(ClienteOAuth, sinTLSNoSeEnviaElToken)
{
    // A script without TLS: the server lists XOAUTH2 and USER. After its final "." the client may
    // send nothing more.
    ServidorPOP3Guion s({{"S: +OK", "C: CAPA", "S: +OK", "S: SASL XOAUTH2", "S: USER", "S: ."}}, ServidorPOP3Guion::Acceso::Fabrica);
    ClientePOP3 cliente;
    cliente.establecerFabricaSocket(s.fabrica());
    cliente.establecerServidor(s.servidor());
    cliente.establecerUsuario(QStringLiteral("ana"));
    cliente.establecerTokenAcceso(QStringLiteral("ya29.secreto"));
    // The token is withheld: the client stops after CAPA instead of falling back to any login
    // command.
    EXPECT_THROW(cliente.conectar(), ErrorProtocolo);
    EXPECT_EQ(cliente.motivoFallo(), ClientePOP3::motivoTokenSinTLS);
    EXPECT_EQ(s.recibido(), QByteArrayList{"CAPA"});
}


// Over TLS, the mechanism the server lists, and a refusal answered as each mechanism asks.
TEST(ClienteOAuth, mecanismoElegidoYRechazoConElTokenOculto)
{
    const QString token = QStringLiteral("ya29.secreto+/=");
    // The expected XOAUTH2 string is "user=" and the user, ^A, "auth=Bearer " and the token, then
    // ^A^A, all base64-encoded.
    const QByteArray xoauth2 = QByteArray("user=ana\x01" "auth=Bearer ya29.secreto+/=\x01\x01").toBase64();
    // OAUTHBEARER starts with the GS2 header "n,a=" and the user, followed by the same auth part.
    const QByteArray oauthbearer = QByteArray("n,a=ana,\x01" "auth=Bearer ya29.secreto+/=\x01\x01").toBase64();
    // A JSON error sent back as a challenge after the token.
    const QByteArray error = QByteArray(R"({"status":"401","schemes":"bearer"})").toBase64();
    const struct {
        QByteArrayList guion;
        bool entra;
    } casos[] = {
        // Both listed: XOAUTH2, the token after an empty challenge.
        {{"S: +OK", "C: CAPA", "S: +OK", "S: SASL PLAIN OAUTHBEARER XOAUTH2", "S: .", "C: AUTH XOAUTH2", "S: +",
             "C: " + xoauth2, "S: +OK entrada", "C: QUIT", "S: +OK"},
            true},
        // Only OAUTHBEARER: its GS2 form; a refusal comes as a challenge answered with ^A.
        {{"S: +OK", "C: CAPA", "S: +OK", "S: SASL OAUTHBEARER", "S: .", "C: AUTH OAUTHBEARER", "S: +", "C: " + oauthbearer,
             "S: + " + error, "C: AQ==", "S: -ERR [AUTH] token ya29.secreto+/= no aceptado"},
            false},
        // XOAUTH2's refusal is answered with an empty line.
        {{"S: +OK", "C: CAPA", "S: +OK", "S: .", "C: AUTH XOAUTH2", "S: +", "C: " + xoauth2, "S: + " + error, "C: ",
             "S: -ERR [AUTH] " + xoauth2},
            false},
    };
    for (const auto& c : casos) {
        ServidorDovecot& dovecot = ServidorDovecot::instancia();
        // A scripted TLS server using the mail server's certificate, so the client's CA set
        // verifies it.
        ServidorPOP3Guion s({c.guion}, dovecot.ficheroCertificados(), dovecot.ficheroClave(), ServidorPOP3Guion::Acceso::Fabrica);
        ClientePOP3 cliente;
        cliente.establecerFabricaSocket(s.fabrica());
        cliente.anadirCertificadosCA(dovecot.certificados());
        cliente.establecerServidor(s.servidor());
        cliente.establecerUsuario(QStringLiteral("ana"));
        cliente.establecerTokenAcceso(token);
        if (c.entra) {
            EXPECT_NO_THROW(cliente.conectar()) << s.errores().toStdString();
            EXPECT_TRUE(cliente.cifrado());
            EXPECT_NO_THROW(cliente.terminarSesion()) << s.errores().toStdString();
        } else {
            try {
                cliente.conectar();
                ADD_FAILURE() << "the refused token opened a session";
            } catch (const ErrorProtocolo& e) {
                // The server's refusal echoes the token and the base64 string, but the error
                // message must hide both behind "***".
                EXPECT_FALSE(e.mensaje().contains(QStringLiteral("secreto"))) << e.mensaje().toStdString();
                EXPECT_FALSE(e.mensaje().contains(QString::fromLatin1(xoauth2))) << e.mensaje().toStdString();
                EXPECT_TRUE(e.mensaje().contains(QStringLiteral("***"))) << e.mensaje().toStdString();
            } catch (const ErrorConexion& e) {
                ADD_FAILURE() << e.mensaje().toStdString() << "\n" << s.errores().toStdString();
            }
            // A refused token is reported as a rejected login with the token-rejected reason, not
            // as a connection failure.
            EXPECT_TRUE(cliente.entradaRechazada());
            EXPECT_EQ(cliente.motivoFallo(), ClientePOP3::motivoTokenRechazado);
        }
        // No script errors means the client sent exactly the lines expected and nothing else.
        EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
    }
}
