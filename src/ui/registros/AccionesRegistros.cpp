/*
 * Opens the maintenance dialogs for mail accounts, trusted senders, POP servers and spam rules for
 * the main window, each wrapped in conErrorEnCaja. The accounts and rules sets are closed and
 * reopened before their dialog and closed after it.
 */
#include "ui/registros/AccionesRegistros.h"

#include "config/MantenimientoRegistros.h"
#include "db/ConjuntosDatos.h"
#include "ui/comun/EjecutorDialogos.h"
#include "ui/comun/InterfazMenuPrincipal.h"
#include "ui/registros/TformConfianza.h"
#include "ui/registros/TformCriteriosSpam.h"
#include "ui/registros/TformCuentas.h"
#include "ui/registros/TformServidoresPOP.h"

#include <QAction>

namespace {

void abrirCuentasEmail(InterfazMenuPrincipal& ventana, bool nueva)
{
    conErrorEnCaja([&] {
        ConjuntoDatos& tCuentas = conjuntosMantenimiento().tCuentas;
        // Closing first means the dialog starts from a freshly opened set even if it was left
        // open.
        tCuentas.cerrar();
        tCuentas.abrir();
        {
            // The inner scope destroys the form before the set is closed below.
            TformCuentas formCuentas(tCuentas, ventana.ventana());
            // For a new account, the form's bInsertar action is triggered, when found, before the
            // dialog is shown.
            if (nueva)
                if (auto* insertar = formCuentas.findChild<QAction*>(QStringLiteral("bInsertar")))
                    insertar->trigger();
            ejecutarDialogo(formCuentas);
        }
        tCuentas.cerrar();
    });
    // Outside the wrapper, so it runs even when the dialog step failed.
    ventana.actualizarAvisoSinCuentas();
}

} // namespace

void actCuentasEmailExecute(InterfazMenuPrincipal& ventana)
{
    abrirCuentasEmail(ventana, false);
}

void actCuentasEmailNuevaExecute(InterfazMenuPrincipal& ventana)
{
    abrirCuentasEmail(ventana, true);
}

void actCuentasConfianzaExecute(InterfazMenuPrincipal& ventana)
{
    conErrorEnCaja([&] {
        TformConfianza formConfianza(conjuntosMantenimiento().tConfianza, ventana.ventana());
        ejecutarDialogo(formConfianza);
    });
}

void actServidoresPOPExecute(InterfazMenuPrincipal& ventana)
{
    conErrorEnCaja([&] {
        TformServidoresPOP formServidoresPOP(conjuntosMantenimiento().tServidores, ventana.ventana());
        ejecutarDialogo(formServidoresPOP);
    });
}

void actCriteriosSpamEditarExecute(InterfazMenuPrincipal& ventana)
{
    conErrorEnCaja([&] {
        ConjuntoDatos& tReglas = conjuntosMantenimiento().tReglas;
        tReglas.cerrar();
        tReglas.abrir();
        {
            TformCriteriosSpam formCriteriosSpam(tReglas, ventana.ventana());
            ejecutarDialogo(formCriteriosSpam);
        }
        tReglas.cerrar();
    });
}
