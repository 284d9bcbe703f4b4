/*
 * Logs each shown dialog's object name and answers it with the next queued handler, or Rejected.
 */
#include "support/DialogosGuion.h"

#include <QDialog>

int DialogosGuion::ejecutar(QDialog& d)
{
    registro << QStringLiteral("dialogo: ") + d.objectName();
    if (manejadores.empty())
        return QDialog::Rejected;
    auto manejador = std::move(manejadores.front());
    manejadores.pop_front();
    return manejador(d);
}
