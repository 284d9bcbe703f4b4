#pragma once
// @short Modal windows shown through the dialogs seam, so tests answer them by script.

class QDialog;

// A dialogs seam that can also run a modal window implements this as well.
class EjecutorDialogos {
public:
    virtual ~EjecutorDialogos() = default;
    // Shows a dialog modally and returns its result code.
    virtual int ejecutar(QDialog& dialogo) = 0;
};

// Runs the dialog through the installed seam when it can run windows, else exec().
int ejecutarDialogo(QDialog& dialogo);
