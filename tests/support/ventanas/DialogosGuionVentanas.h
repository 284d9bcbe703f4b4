#pragma once
// @short The scripted dialogs seam for window tests: modal windows answered by script too.

#include "support/DialogosGuion.h"
#include "ui/comun/EjecutorDialogos.h"

#include <QDialog>

class DialogosGuionVentanas : public DialogosGuion, public EjecutorDialogos {
public:
    std::deque<std::function<int(QDialog&)>> manejadores; // one per modal dialog; default rejects

    int ejecutar(QDialog& d) override;
    // The real login dialog, answered by the next handler.
    void pedirInicioSesionBD(const QString& nombreBD, const QString& tipoBD) override;
};
