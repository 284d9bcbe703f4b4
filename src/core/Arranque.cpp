/*
 * Starts the application: it creates the main window and the data module, runs each one's creation
 * step, centres the window on the primary screen and runs the event loop. A failed creation step
 * is shown to the user without stopping start-up.
 */
#include "core/Arranque.h"

#include "core/Dialogos.h"
#include "core/Errores.h"
#include "db/Tmd.h"
#include "ui/TformMenuPrincipal.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include <memory>

namespace {

// Shows what went wrong and lets start-up go on.
template <typename Paso> void conCajaDeError(Paso&& paso)
{
    try {
        // Only std::exception is caught; any other exception still leaves the function.
        paso();
    } catch (const std::exception& e) {
        dialogos().error(mensajeError(e));
    }
}

} // namespace

int ejecutarVelmoran(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmoran"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmoran"));

    auto ventana = std::make_unique<TformMenuPrincipal>();
    conCajaDeError([&] { ventana->FormCreate(); });

    auto datos = std::make_unique<Tmd>();
    // md is set before DataModuleCreate runs, so code run during creation can already reach the
    // module.
    md = datos.get();
    conCajaDeError([&] { datos->DataModuleCreate(); });

    ventana->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, ventana->size(),
        QGuiApplication::primaryScreen()->availableGeometry()));
    ventana->show();

    const int codigo = QApplication::exec();
    // Both objects are destroyed while the QApplication still exists, with the window first and
    // the data module after it.
    ventana.reset();
    datos.reset();
    return codigo;
}
