#pragma once
// @short The accounts dialog: one mail account at a time, and switching every account on or off.

#include "ui/registros/EnlaceDatos.h"

class TformCuentas : public DialogoRegistro {
    Q_OBJECT
public:
    // Works on tCuentas as it is: the caller opens it (the viewer shares its current row).
    explicit TformCuentas(ConjuntoDatos& tCuentas, QWidget* parent = nullptr);
    // Fills the server list from servidorespop.
    void FormCreate();
    // Tries the server, user and password on screen in a session of its own.
    void bProbarClick();
    // Signs the account on screen in with OAuth 2.0 (or takes it back to its password).
    void bOAuthClick();
    // Moves the password on screen into this workstation's keyring (empties the field).
    void bLlaveroClick();

    QLineEdit* txtEmail;
    QLineEdit* DBEdit2;
    QComboBox* txtServidor;
    QLineEdit* DBEdit4;
    QLineEdit* DBEdit5;
    QCheckBox* DBCheckBox2;
    QCheckBox* DBCheckBox1;
    QPushButton* bProbar;
    QPushButton* bOAuth;
    QPushButton* bLlavero;
};
