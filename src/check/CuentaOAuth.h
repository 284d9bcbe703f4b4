#pragma once
// @short Accounts that sign in with OAuth 2.0: their provider in a table of our own, their tokens in the keyring.

#include "core/Errores.h"

#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <utility>

#include <functional>
#include <optional>

// The provider no longer accepts the account's tokens (revoked, expired or refused):
// only a new sign-in through the browser helps.
VELMORAN_ERROR(ErrorAccesoOAuth, ErrorConexion)

// An account of cuentas (server and user, as written there) that signs in with OAuth 2.0.
// Kept in `oauthcuentas`, so the `cuentas` row stays as every workstation expects it.
struct CuentaOAuth {
    QString servidor;
    QString usuario;
    QString urlAutorizacion;
    QString urlToken;
    QString cliente;   // the client id registered with the provider
    QString ambitos;   // scopes, separated by spaces
    QDateTime caducidad; // when this workstation's access token runs out; null before a sign-in
};

// A provider's published endpoints and the scope its mail needs.
struct ProveedorOAuth {
    QString nombre;
    QString urlAutorizacion;
    QString urlToken;
    QString ambitos;
};
QList<ProveedorOAuth> proveedoresOAuth();

// The address as a URL when a secret may travel to it: https, or http to this machine
// (127.0.0.0/8, ::1) for tests and local proxies. Anything else raises ErrorConexion with
// a reason that names it (que: "del servicio de tokens", "de autorización").
QUrl exigirDireccionOAuth(const QString& direccion, const QString& que);
// A token is printable ASCII of the bearer token grammar (letters, digits, "-._~+/",
// then "=" padding): nothing that could end or rewrite the line or the SASL string it
// travels in.
bool tokenOAuthValido(const QString& token);

// The tokens of one account on this workstation.
struct TokensOAuth {
    QString acceso;
    QString renovacion;
    QDateTime caducidad; // UTC; null when the provider gave no lifetime
    // The token service that issued them: the refresh token goes there and nowhere else,
    // whatever the shared row says later. Empty for tokens kept before it was noted.
    QString urlToken;
};

// How long the token endpoint may take to answer.
inline constexpr int tiempoEsperaOAuth = 30000;

// How a request to the token service is made.
struct RedOAuth {
    // Authorities trusted besides the system's (the setting "Certificados de confianza",
    // as for the mail server).
    QList<QSslCertificate> certificadosConfianza;
    // Runs every few tens of milliseconds while the token service or the keyring is
    // waited for; false ends the wait at once with ErrorCancelado.
    std::function<bool()> atencion;
    int tiempoEspera = tiempoEsperaOAuth;
};

// Within the account's failure reason whenever only a new sign-in helps.
inline const QString motivoIniciarSesion = QStringLiteral("debe iniciar sesión de nuevo");

// The table `oauthcuentas` exists (created when missing). Raises ErrorBaseDatos.
void asegurarTablaOAuth();
// The OAuth 2.0 set-up of an account; nothing for an account that uses its password.
std::optional<CuentaOAuth> leerCuentaOAuth(const QString& servidor, const QString& usuario);
void guardarCuentaOAuth(const CuentaOAuth& cuenta);
// Back to the password: the row and this workstation's tokens go.
void quitarCuentaOAuth(const QString& servidor, const QString& usuario);

// Where the account's tokens sit in the keyring.
QString claveLlaveroOAuth(const QString& servidor, const QString& usuario);
// This workstation's tokens for the account; nothing before a sign-in. Tokens that are not
// valid raise ErrorAccesoOAuth (they are never sent). Raises ErrorLlavero, ErrorCancelado.
std::optional<TokensOAuth> leerTokensOAuth(const CuentaOAuth& cuenta, const std::function<bool()>& atencion = {});
// Stores the tokens in the keyring and their expiry in the account's row. Tokens that are
// not valid are refused (ErrorProtocolo) and nothing is stored.
void guardarTokensOAuth(CuentaOAuth& cuenta, const TokensOAuth& tokens, const std::function<bool()>& atencion = {});

// POSTs a form to the token endpoint and reads the tokens it gives: only a 200 answer
// with a JSON object is taken. A refusal of the grant raises ErrorAccesoOAuth; any other
// failure, ErrorConexion (ErrorTiempoAgotado, ErrorProtocolo) with a reason that names
// the token service. Secrets of the form never appear in a reason. A refresh answer
// without a new refresh token keeps renovacion.
using FormularioOAuth = QList<std::pair<QString, QString>>;
TokensOAuth pedirTokensOAuth(
    const QString& urlToken, const FormularioOAuth& formulario, const QString& renovacion = {}, const RedOAuth& red = {});

// The access token to sign in with now: this workstation's, or a fresh one through the
// refresh token when it has run out (or renovar asks). Never opens a browser: without
// tokens, or with a refused refresh, it raises ErrorAccesoOAuth. Raises ErrorLlavero,
// ErrorConexion, ErrorCancelado.
QString tokenAccesoVigente(CuentaOAuth& cuenta, bool renovar = false, const RedOAuth& red = {});
