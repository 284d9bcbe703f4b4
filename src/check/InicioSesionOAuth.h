#pragma once
// @short Signing an account in with OAuth 2.0: authorization code with PKCE, through the user's browser and a redirect to 127.0.0.1.

#include "check/CuentaOAuth.h"

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>

// Logic only: the window opens direccion() in the browser and calls esperar(). The
// provider sends the browser back to http://127.0.0.1:<port>/, where this listens.
class InicioSesionOAuth {
public:
    // How long the user has to sign in at the provider.
    static constexpr int plazoPorDefecto = 5 * 60 * 1000;

    // Listens on 127.0.0.1 at once; raises ErrorConexion when it cannot, or when the
    // account's endpoints or client id are missing or not safe (exigirDireccionOAuth).
    explicit InicioSesionOAuth(CuentaOAuth cuenta);

    // Authorities the token service's certificate may come from besides the system's.
    void establecerCertificadosConfianza(const QList<QSslCertificate>& certificados) { certificados_ = certificados; }

    // The provider's sign-in page for this attempt, to be opened in the browser.
    QUrl direccion() const;
    // The redirect address the provider must send the browser back to.
    QString redireccion() const { return redireccion_; }

    // Waits for the browser to come back, exchanges its code for the tokens and keeps
    // them (keyring) and the account (oauthcuentas). atencion runs now and then, also
    // while the token service and the keyring are waited for; returning false cancels
    // (ErrorCancelado). A refusal at the provider raises
    // ErrorAccesoOAuth; running out of plazo, ErrorTiempoAgotado.
    void esperar(const std::function<bool()>& atencion = {}, int plazo = plazoPorDefecto);

    const CuentaOAuth& cuenta() const { return cuenta_; }

private:
    // The code in a request line from the browser; empty when the line is not the
    // provider's answer to this attempt (a stray request, a wrong state).
    QString codigoDe(const QByteArray& linea);

    CuentaOAuth cuenta_;
    QTcpServer escucha_;
    QString redireccion_;
    QByteArray verificador_;
    QString estado_;
    QList<QSslCertificate> certificados_;
};
