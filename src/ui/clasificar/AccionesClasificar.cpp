/*
 * Free functions behind the main window's classification actions. Each reads rows from the
 * received grid through InterfazMenuPrincipal and calls a classification function. When there is a
 * result, it writes that text to status panel 0.
 */
#include "ui/clasificar/AccionesClasificar.h"

#include "check/InterfazComprobacion.h"
#include "classify/AccionesRejilla.h"
#include "ui/clasificar/TformEMailSpam.h"
#include "ui/comun/EjecutorDialogos.h"
#include "ui/comun/EsperaServidor.h"
#include "ui/comun/InterfazMenuPrincipal.h"
#include "ui/rejilla/DataGrid.h"

namespace {

// The grid's key column; rows are found again by this value.
const QString idauto = QStringLiteral("IDAUTO");

// Each selected row in turn becomes the current one and is classified; the row after
// the last one is current at the end.
void clasificarSeleccionados(InterfazMenuPrincipal& ventana, ModoCalificacion modo)
{
    DataGrid& rejilla = ventana.rejillaRecibidos();
    // For each row: go to the row by its key, open the rating dialog, then move on, so each
    // selected row is current while it is rated.
    const auto resultado = clasificarSeleccion(rejilla.filasSeleccionadas(), modo, [&](const QVariantMap& fila, ModoCalificacion m) {
        rejilla.irAClave(fila.value(idauto));
        const ResultadoCalificacion r = abrirCalificacionEmail(ventana.ventana(), fila, m);
        rejilla.avanzarFila();
        return r;
    });
    // When there is no result, for example with nothing selected, the status panel is left as it
    // was.
    if (resultado)
        ventana.comprobacion().establecerTextoPanel(0, textoResultado(*resultado));
}

} // namespace

void actClasificarSpamExecute(InterfazMenuPrincipal& ventana)
{
    clasificarSeleccionados(ventana, ModoCalificacion::Automatico);
}

void actClasificarSpamIntExecute(InterfazMenuPrincipal& ventana)
{
    clasificarSeleccionados(ventana, ModoCalificacion::Interactivo);
}

void actNoEsSpamExecute(InterfazMenuPrincipal& ventana)
{
    if (const auto r = noEsSpamSeleccion(ventana.rejillaRecibidos().filasSeleccionadas()))
        ventana.comprobacion().establecerTextoPanel(0, textoResultado(*r));
}

void actEliminarEMailExecute(InterfazMenuPrincipal& ventana)
{
    DataGrid& rejilla = ventana.rejillaRecibidos();
    const QVariantMap fila = rejilla.filaActual();
    InterfazComprobacion& estado = ventana.comprobacion();
    // The session writes its steps ("Conectando a ...") in the status bar; they end with it.
    const QString antes = estado.textoPanel(0);
    EsperaServidor espera(ventana.ventana(), QStringLiteral("Eliminando el mensaje en el servidor..."));
    const bool eliminado = eliminarEMail(fila, espera.atencion(), espera.fin());
    if (eliminado) {
        // The grid is reloaded first, and only then searched for the deleted row's key.
        estado.recargarRecibidos();
        rejilla.irAClave(fila.value(idauto));
    }
    estado.establecerTextoPanel(0, eliminado ? QStringLiteral("El mensaje ha sido eliminado correctamente.") : antes);
}

void actConfiarEmailExecute(InterfazMenuPrincipal& ventana)
{
    const QString texto = textoResultado(confiarEmail(ventana.rejillaRecibidos().filaActual()));
    // An empty result text leaves the panel unchanged.
    if (!texto.isEmpty())
        ventana.comprobacion().establecerTextoPanel(0, texto);
}

void actCalificarEmailManualExecute(InterfazMenuPrincipal& ventana)
{
    TformEMailSpam f(ventana.ventana());
    // Only an accepted dialog writes to the panel; Cancel leaves it as it was.
    if (ejecutarDialogo(f) == QDialog::Accepted)
        ventana.comprobacion().establecerTextoPanel(0, textoResultado(f.resultado()));
}
