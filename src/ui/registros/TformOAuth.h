#pragma once
// @short Signing an account in with OAuth 2.0: the provider's endpoints, client id and scopes, and the browser.

#include "check/CuentaOAuth.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

// Shows the account's OAuth 2.0 set-up (or a blank one) for servidor and usuario; "Iniciar
// sesión" opens the provider's page in the browser and waits for it to come back.
class TformOAuth : public QDialog {
    Q_OBJECT
public:
    TformOAuth(const QString& servidor, const QString& usuario, QWidget* parent = nullptr);

    // Fills the endpoints and scopes of the provider chosen in cbProveedor.
    void cbProveedorChange();
    // Signs in; on success the dialog closes accepted.
    void bIniciarSesionClick();
    // The account goes back to its password.
    void bUsarContrasenaClick();

    QComboBox* cbProveedor;
    QLineEdit* txtUrlAutorizacion;
    QLineEdit* txtUrlToken;
    QLineEdit* txtCliente;
    QLineEdit* txtAmbitos;
    QPushButton* bIniciarSesion;
    QPushButton* bUsarContrasena;

private:
    CuentaOAuth cuenta() const;
    QString servidor_;
    QString usuario_;
};
