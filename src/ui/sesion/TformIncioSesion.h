#pragma once
// @short The database login dialog: asks for the user and password, and can remember them.

#include <QDialog>

class QCheckBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;

class TformIncioSesion : public QDialog {
    Q_OBJECT
public:
    explicit TformIncioSesion(QWidget* parent = nullptr);

    QLineEdit* txtUsuario;
    QLineEdit* txtContrasena;
    QLineEdit* txtBD;
    QLineEdit* txtTipoBD;
    QCheckBox* opRecordar;
    QPushButton* bAceptar;
    QPushButton* bCancelar;

    void bAceptarClick();
    void bCancelarClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormCreate();
};
