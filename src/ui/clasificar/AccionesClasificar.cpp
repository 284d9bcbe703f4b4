#include "ui/clasificar/AccionesClasificar.h"

#include "classify/AccionesRejilla.h"
#include "ui/clasificar/TformEMailSpam.h"
#include "ui/comun/EjecutorDialogos.h"
#include "ui/comun/EsperaServidor.h"
#include "ui/principal/TformMenuPrincipal.h"
#include "ui/rejilla/DataGrid.h"

namespace {

const QString idauto = QStringLiteral("IDAUTO");

// Each selected row in turn becomes the current one and is classified; the row after
// the last one is current at the end.
void clasificarSeleccionados(TformMenuPrincipal& ventana, ModoCalificacion modo)
{
    DataGrid* rejilla = ventana.tablaEmailRecibidos;
    const auto resultado = clasificarSeleccion(rejilla->filasSeleccionadas(), modo, [&](const QVariantMap& fila, ModoCalificacion m) {
        rejilla->irAClave(fila.value(idauto));
        const ResultadoCalificacion r = abrirCalificacionEmail(&ventana, fila, m);
        rejilla->avanzarFila();
        return r;
    });
    if (resultado)
        ventana.establecerTextoPanel(0, textoResultado(*resultado));
}

} // namespace

void actClasificarSpamExecute(TformMenuPrincipal& ventana)
{
    clasificarSeleccionados(ventana, ModoCalificacion::Automatico);
}

void actClasificarSpamIntExecute(TformMenuPrincipal& ventana)
{
    clasificarSeleccionados(ventana, ModoCalificacion::Interactivo);
}

void actNoEsSpamExecute(TformMenuPrincipal& ventana)
{
    if (const auto r = noEsSpamSeleccion(ventana.tablaEmailRecibidos->filasSeleccionadas()))
        ventana.establecerTextoPanel(0, textoResultado(*r));
}

void actEliminarEMailExecute(TformMenuPrincipal& ventana)
{
    DataGrid* rejilla = ventana.tablaEmailRecibidos;
    const QVariantMap fila = rejilla->filaActual();
    EsperaServidor espera(&ventana, QStringLiteral("Eliminando el mensaje en el servidor..."));
    if (eliminarEMail(fila, espera.atencion())) {
        ventana.recargarRecibidos();
        rejilla->irAClave(fila.value(idauto));
    }
}

void actConfiarEmailExecute(TformMenuPrincipal& ventana)
{
    const QString texto = textoResultado(confiarEmail(ventana.tablaEmailRecibidos->filaActual()));
    if (!texto.isEmpty())
        ventana.establecerTextoPanel(0, texto);
}

void actCalificarEmailManualExecute(TformMenuPrincipal& ventana)
{
    TformEMailSpam f(&ventana);
    if (ejecutarDialogo(f) == QDialog::Accepted)
        ventana.establecerTextoPanel(0, textoResultado(f.resultado()));
}
