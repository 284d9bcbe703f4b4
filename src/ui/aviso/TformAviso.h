#pragma once
// @short The new-mail notice: a small always-on-top window with the count and the senders, and its sound.

#include <QDialog>

class InterfazComprobacion;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TformAviso : public QDialog {
    Q_OBJECT
public:
    TformAviso(InterfazComprobacion& principal, QWidget* parent);
    ~TformAviso() override;

    QLabel* lAviso;
    QLabel* LWEB;
    QPushButton* Button1;
    QPlainTextEdit* mEmail;

    // The notice open now, if any.
    static TformAviso* abierto();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* objeto, QEvent* e) override;

private:
    void FormShow();
    void FormClose();
    void LWEBClick();

    InterfazComprobacion& principal_;
    bool cerrado_ = false;
};

// Shows (or refreshes) the notice for an account with numeroEmails messages.
void mostrarAviso(InterfazComprobacion& principal, QWidget* ventanaPrincipal, int numeroEmails);
// Plays "aviso.wav" (Rutas::ficheroAviso) for half a second; silent when missing or unplayable.
void reproducirSonidoAviso();
