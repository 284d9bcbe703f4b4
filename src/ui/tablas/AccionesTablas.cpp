/*
 * Menu commands that open the modal table viewer on one predefined view. Each actVisualizar
 * function passes its own action name to abrirVisualizar, which looks up the view, closes the
 * viewer's tables, reconnects when the view asks for it, and runs the viewer. Any exception raised
 * inside is shown in a message box by conErrorEnCaja rather than escaping the command.
 */
#include "ui/tablas/AccionesTablas.h"

#include "config/MantenimientoRegistros.h"
#include "core/Configuracion.h"
#include "db/ConexionBD.h"
#include "db/ConjuntosDatos.h"
#include "ui/comun/EjecutorDialogos.h"
#include "ui/comun/InterfazMenuPrincipal.h"
#include "ui/registros/EnlaceDatos.h"
#include "ui/rejilla/DataGrid.h"
#include "ui/tablas/TformVisualizar.h"
#include "view/DefinicionesVisualizar.h"

void abrirVisualizar(InterfazMenuPrincipal& ventana, const QString& accion)
{
    const VistaTabla* vista = vistaTabla(accion);
    // An action name with no matching view does nothing and shows no message.
    if (!vista)
        return;
    conErrorEnCaja([&] {
        conjuntosMantenimiento();
        // The viewer's tables are closed before a new viewer is built, so the chosen view opens
        // its set anew.
        cerrarTablasVisualizar();
        TformVisualizar formVisualizar(ventana.ventana());
        if (vista->reconectar) {
            // Reconnecting closes what was open on the old connection, the message list included.
            const bool servidor = configuracion.tipoBDMySQL;
            conectarBD();
            if (servidor)
                ventana.rejillaRecibidos().vaciar();
            ConjuntosDatos& c = conjuntosMantenimiento();
            // These two sets are closed after reconnecting so neither stays bound to the old
            // connection.
            c.tcServidores.cerrar();
            c.tcNumReglasApl.cerrar();
        }
        formVisualizar.mostrarVista(*vista);
        // The viewer lives in this lambda's frame, so it must run to its end here; it is
        // destroyed, and its tables closed, when the lambda returns.
        ejecutarDialogo(formVisualizar);
    });
}

// Each name must match a view known to vistaTabla; a name that does not match makes the command
// silently do nothing.
void actVisualizarHistoricoExecute(InterfazMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarHistorico")); }
void actVisualizarHistoricoEmailExecute(InterfazMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarHistoricoEmail")); }
void actVisualizarLogExecute(InterfazMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarLog")); }
void actVisualizarHistoricoLogExecute(InterfazMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarHistoricoLog")); }
void actVisualizarCuentasExecute(InterfazMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarCuentas")); }
void actVisualizarServidoresPOPExecute(InterfazMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarServidoresPOP")); }
void actVisualizarConfianzaExecute(InterfazMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarConfianza")); }
void actVisualizarAsuntoConfianzaExecute(InterfazMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarAsuntoConfianza")); }
void actVisualizarCriteriosSpamExecute(InterfazMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarCriteriosSpam")); }
void actVisualizarAplicacionReglasExecute(InterfazMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarAplicacionReglas")); }
void actVisualizarAplicacionRHistoricoExecute(InterfazMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarAplicacionRHistorico")); }
void actNumRegAplExecute(InterfazMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actNumRegApl")); }
