#pragma once
// @short While a command waits on a mail server: the window stays alive and a "Cancelar" ends the wait.

#include <QProgressDialog>
#include <QString>

#include <functional>

// A window-modal busy box that shows only when the wait lasts; while it is up, the rest of
// the window takes no commands, so nothing else starts in the middle of the wait.
class EsperaServidor {
public:
    EsperaServidor(QWidget* padre, const QString& texto);
    // For the logic's waits: lets the window's messages run; false once "Cancelar" was pressed.
    std::function<bool()> atencion();
    // For the logic's end of the wait: the box goes before any result is shown.
    std::function<void()> fin();

private:
    QProgressDialog dialogo_;
};
