#include "ui/visor/AccionesVisor.h"

#include "ui/comun/EsperaServidor.h"
#include "ui/principal/TformMenuPrincipal.h"
#include "ui/rejilla/DataGrid.h"
#include "ui/visor/TformVisualizarEmail.h"
#include "view/VisorCorreo.h"

void actVisualizarEMailExecute(TformMenuPrincipal& f)
{
    EsperaServidor espera(&f, QStringLiteral("Descargando el mensaje del servidor..."));
    const std::optional<ContenidoVisor> contenido = visualizarEmail(f, f.tablaEmailRecibidos->filaActual(), espera.atencion());
    if (!contenido)
        return;
    // Each viewing has its own window; earlier ones stay open.
    auto* visor = new TformVisualizarEmail(f, &f);
    visor->mostrarContenido(*contenido);
    visor->mostrarDelante();
}
