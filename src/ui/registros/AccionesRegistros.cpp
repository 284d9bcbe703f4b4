#include "ui/registros/AccionesRegistros.h"

#include "config/MantenimientoRegistros.h"
#include "db/ConjuntosDatos.h"
#include "ui/comun/EjecutorDialogos.h"
#include "ui/principal/TformMenuPrincipal.h"
#include "ui/registros/TformConfianza.h"
#include "ui/registros/TformCriteriosSpam.h"
#include "ui/registros/TformCuentas.h"
#include "ui/registros/TformServidoresPOP.h"

#include <QAction>

namespace {

void abrirCuentasEmail(TformMenuPrincipal& ventana, bool nueva)
{
    conErrorEnCaja([&] {
        ConjuntoDatos& tCuentas = conjuntosMantenimiento().tCuentas;
        tCuentas.cerrar();
        tCuentas.abrir();
        {
            TformCuentas formCuentas(tCuentas, &ventana);
            if (nueva)
                if (auto* insertar = formCuentas.findChild<QAction*>(QStringLiteral("bInsertar")))
                    insertar->trigger();
            ejecutarDialogo(formCuentas);
        }
        tCuentas.cerrar();
    });
    ventana.actualizarAvisoSinCuentas();
}

} // namespace

void actCuentasEmailExecute(TformMenuPrincipal& ventana)
{
    abrirCuentasEmail(ventana, false);
}

void actCuentasEmailNuevaExecute(TformMenuPrincipal& ventana)
{
    abrirCuentasEmail(ventana, true);
}

void actCuentasConfianzaExecute(TformMenuPrincipal& ventana)
{
    conErrorEnCaja([&] {
        TformConfianza formConfianza(conjuntosMantenimiento().tConfianza, &ventana);
        ejecutarDialogo(formConfianza);
    });
}

void actServidoresPOPExecute(TformMenuPrincipal& ventana)
{
    conErrorEnCaja([&] {
        TformServidoresPOP formServidoresPOP(conjuntosMantenimiento().tServidores, &ventana);
        ejecutarDialogo(formServidoresPOP);
    });
}

void actCriteriosSpamEditarExecute(TformMenuPrincipal& ventana)
{
    conErrorEnCaja([&] {
        ConjuntoDatos& tReglas = conjuntosMantenimiento().tReglas;
        tReglas.cerrar();
        tReglas.abrir();
        {
            TformCriteriosSpam formCriteriosSpam(tReglas, &ventana);
            ejecutarDialogo(formCriteriosSpam);
        }
        tReglas.cerrar();
    });
}
