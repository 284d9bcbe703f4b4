#include "ui/tablas/AccionesTablas.h"

#include "config/MantenimientoRegistros.h"
#include "core/Configuracion.h"
#include "db/ConexionBD.h"
#include "db/ConjuntosDatos.h"
#include "ui/comun/EjecutorDialogos.h"
#include "ui/principal/TformMenuPrincipal.h"
#include "ui/registros/EnlaceDatos.h"
#include "ui/rejilla/DataGrid.h"
#include "ui/tablas/TformVisualizar.h"
#include "view/DefinicionesVisualizar.h"

void abrirVisualizar(TformMenuPrincipal& ventana, const QString& accion)
{
    const VistaTabla* vista = vistaTabla(accion);
    if (!vista)
        return;
    conErrorEnCaja([&] {
        conjuntosMantenimiento();
        cerrarTablasVisualizar();
        TformVisualizar formVisualizar(&ventana);
        if (vista->reconectar) {
            // Reconnecting closes what was open on the old connection, the message list included.
            const bool servidor = configuracion.tipoBDMySQL;
            conectarBD();
            if (servidor)
                ventana.tablaEmailRecibidos->vaciar();
            ConjuntosDatos& c = conjuntosMantenimiento();
            c.tcServidores.cerrar();
            c.tcNumReglasApl.cerrar();
        }
        formVisualizar.mostrarVista(*vista);
        ejecutarDialogo(formVisualizar);
    });
}

void actVisualizarHistoricoExecute(TformMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarHistorico")); }
void actVisualizarHistoricoEmailExecute(TformMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarHistoricoEmail")); }
void actVisualizarLogExecute(TformMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarLog")); }
void actVisualizarHistoricoLogExecute(TformMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarHistoricoLog")); }
void actVisualizarCuentasExecute(TformMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarCuentas")); }
void actVisualizarServidoresPOPExecute(TformMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarServidoresPOP")); }
void actVisualizarConfianzaExecute(TformMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarConfianza")); }
void actVisualizarAsuntoConfianzaExecute(TformMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarAsuntoConfianza")); }
void actVisualizarCriteriosSpamExecute(TformMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarCriteriosSpam")); }
void actVisualizarAplicacionReglasExecute(TformMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarAplicacionReglas")); }
void actVisualizarAplicacionRHistoricoExecute(TformMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actVisualizarAplicacionRHistorico")); }
void actNumRegAplExecute(TformMenuPrincipal& v) { abrirVisualizar(v, QStringLiteral("actNumRegApl")); }
