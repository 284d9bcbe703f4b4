#include "app/Arranque.h"

#include "app/InstanciaUnica.h"

#include "core/Dialogos.h"
#include "core/Errores.h"
#include "core/Programa.h"
#include "core/Rutas.h"
#include "db/Tmd.h"
#include "ui/comun/Aplicacion.h"
#include "ui/comun/DialogosQt.h"
#include "ui/principal/TformMenuPrincipal.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QStyle>

#include <cstdio>
#include <memory>

namespace {

const QString textoVentanaAbierta =
    QStringLiteral("Ya hay una ventana de velmoran abierta con estos ajustes; no se abre otra.");

// Shows what went wrong and lets start-up go on.
template <typename Paso> void conCajaDeError(Paso&& paso)
{
    try {
        paso();
    } catch (const std::exception& e) {
        dialogos().error(mensajeError(e));
    }
}

// Whatever a command raises and does not catch itself reaches the user in the
// error box; the message loop goes on.
class AplicacionVelmoran : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receptor, QEvent* evento) override
    {
        try {
            return QApplication::notify(receptor, evento);
        } catch (const std::exception& e) {
            dialogos().error(mensajeError(e));
            return false;
        }
    }
};

} // namespace

int ejecutarVelmoran(int argc, char** argv)
{
    AplicacionVelmoran app(argc, argv);
    prepararAplicacion(app);
    instalarDialogosQt();

    // An installed program's folders in the user's home, before anything reads or writes there.
    conCajaDeError([] { Rutas::crearCarpetas(); });

    // One window per settings file: two would check the same database a few seconds apart.
    InstanciaUnica instancia;
    if (instancia.otraEnMarcha()) {
        if (!instancia.avisada())
            std::fprintf(stderr, "%s\n", qPrintable(textoVentanaAbierta));
        return 0;
    }

    auto ventana = std::make_unique<TformMenuPrincipal>();
    QObject::connect(ventana.get(), &TformMenuPrincipal::ventanaCerrada, &app, &QCoreApplication::quit);
    conCajaDeError([&] { ventana->FormCreate(); });

    auto datos = std::make_unique<Tmd>();
    md = datos.get();
    conCajaDeError([&] { datos->DataModuleCreate(); });

    instancia.escuchar([v = ventana.get()] {
        v->MostrarAplicacion();
        v->raise();
        v->activateWindow();
    });

    // Where the user left it, or centred the first time.
    if (!ventana->restaurarGeometria())
        ventana->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, ventana->size(),
            QGuiApplication::primaryScreen()->availableGeometry()));
    // Hidden in the tray at start-up, the window comes back from the tray icon.
    if (ventana->mostrarAlIniciar())
        ventana->show();

    const int codigo = QApplication::exec();
    ventana.reset();
    datos.reset();
    return codigo;
}
