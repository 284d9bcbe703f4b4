#include "ui/comun/EsperaServidor.h"

#include <QCoreApplication>

EsperaServidor::EsperaServidor(QWidget* padre, const QString& texto)
    : dialogo_(texto, QStringLiteral("Cancelar"), 0, 0, padre)
{
    dialogo_.setObjectName(QStringLiteral("esperaServidor"));
    dialogo_.setWindowTitle(QCoreApplication::applicationName());
    dialogo_.setWindowModality(Qt::WindowModal);
    dialogo_.setMinimumDuration(400);
    dialogo_.setAutoReset(false);
    dialogo_.setAutoClose(false);
}

std::function<bool()> EsperaServidor::atencion()
{
    return [this] {
        // Shows the box once the wait has lasted, and lets its button and the window paint.
        dialogo_.setValue(0);
        QCoreApplication::processEvents();
        return !dialogo_.wasCanceled();
    };
}

std::function<void()> EsperaServidor::fin()
{
    return [this] {
        dialogo_.reset();
        dialogo_.hide();
    };
}
