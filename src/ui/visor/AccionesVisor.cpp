/*
 * Runs the view-message command: fetches the current message's content from the server while a
 * wait indicator is up, then opens a new non-modal viewer window on it. When no content comes
 * back, nothing opens.
 */
#include "ui/visor/AccionesVisor.h"

#include "ui/comun/EsperaServidor.h"
#include "ui/comun/InterfazMenuPrincipal.h"
#include "ui/rejilla/DataGrid.h"
#include "ui/visor/TformVisualizarEmail.h"
#include "view/VisorCorreo.h"

void actVisualizarEMailExecute(InterfazMenuPrincipal& f)
{
    EsperaServidor espera(f.ventana(), QStringLiteral("Descargando el mensaje del servidor..."));
    const std::optional<ContenidoVisor> contenido = visualizarEmail(f.comprobacion(), f.rejillaRecibidos().filaActual(), espera.atencion());
    if (!contenido)
        return;
    // Each viewing has its own window; earlier ones stay open.
    auto* visor = new TformVisualizarEmail(f.comprobacion(), f.ventana());
    visor->mostrarContenido(*contenido);
    visor->mostrarDelante();
}
