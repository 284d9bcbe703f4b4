/*
 * Answers each modal dialog with the oldest queued handler, after logging its objectName. The
 * login request builds the real dialog, fills its two fields and sends it down the same path.
 */
#include "support/ventanas/DialogosGuionVentanas.h"

#include "ui/sesion/TformIncioSesion.h"

#include <QLineEdit>

int DialogosGuionVentanas::ejecutar(QDialog& d)
{
    registro << QStringLiteral("dialogo: ") + d.objectName();
    // With an empty queue the dialog is rejected, but it still appears in the log.
    if (manejadores.empty())
        return QDialog::Rejected;
    auto manejador = std::move(manejadores.front());
    manejadores.pop_front();
    return manejador(d);
}

void DialogosGuionVentanas::pedirInicioSesionBD(const QString& nombreBD, const QString& tipoBD)
{
    TformIncioSesion dialogo;
    dialogo.txtBD->setText(nombreBD);
    dialogo.txtTipoBD->setText(tipoBD);
    ejecutar(dialogo);
}
