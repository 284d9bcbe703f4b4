#pragma once
// @short Accounts that sign in with OAuth 2.0: their provider in a table of our own, their tokens in the keyring.

#include "core/Errores.h"

#include <QDateTime>
#include <QList>
#include <QString>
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

// The tokens of one account on this workstation.
struct TokensOAuth {
    QString acceso;
    QString renovacion;
    QDateTime caducidad; // UTC; null when the provider gave no lifetime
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
// This workstation's tokens for the account; nothing before a sign-in. Raises ErrorLlavero.
std::optional<TokensOAuth> leerTokensOAuth(const CuentaOAuth& cuenta);
// Stores the tokens in the keyring and their expiry in the account's row.
void guardarTokensOAuth(CuentaOAuth& cuenta, const TokensOAuth& tokens);

// How long the token endpoint may take to answer.
inline constexpr int tiempoEsperaOAuth = 30000;
// POSTs a form to the token endpoint and reads the tokens it gives. A refusal of the
// grant raises ErrorAccesoOAuth; a server that cannot be reached, ErrorConexion (or
// ErrorTiempoAgotado). A refresh answer without a new refresh token keeps renovacion.
using FormularioOAuth = QList<std::pair<QString, QString>>;
TokensOAuth pedirTokensOAuth(const QString& urlToken, const FormularioOAuth& formulario, const QString& renovacion = {},
    int tiempoEspera = tiempoEsperaOAuth);

// The access token to sign in with now: this workstation's, or a fresh one through the
// refresh token when it has run out (or renovar asks). Never opens a browser: without
// tokens, or with a refused refresh, it raises ErrorAccesoOAuth. Raises ErrorLlavero,
// ErrorConexion.
QString tokenAccesoVigente(CuentaOAuth& cuenta, bool renovar = false);
