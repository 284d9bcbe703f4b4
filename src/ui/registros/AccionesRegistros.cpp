#include "ui/registros/AccionesRegistros.h"

#include "ui/comun/EjecutorDialogos.h"
#include "ui/principal/TformMenuPrincipal.h"
#include "ui/registros/TformConfianza.h"
#include "ui/registros/TformCriteriosSpam.h"
#include "ui/registros/TformCuentas.h"
#include "ui/registros/TformServidoresPOP.h"
#include "view/ConjuntosDatos.h"

void actCuentasEmailExecute(TformMenuPrincipal& ventana)
{
    conErrorEnCaja([&] {
        ConjuntoDatos& tCuentas = conjuntosDatos().tCuentas;
        tCuentas.cerrar();
        tCuentas.abrir();
        {
            TformCuentas formCuentas(tCuentas, &ventana);
            ejecutarDialogo(formCuentas);
        }
        tCuentas.cerrar();
    });
}

void actCuentasConfianzaExecute(TformMenuPrincipal& ventana)
{
    conErrorEnCaja([&] {
        TformConfianza formConfianza(conjuntosDatos().tConfianza, &ventana);
        ejecutarDialogo(formConfianza);
    });
}

void actServidoresPOPExecute(TformMenuPrincipal& ventana)
{
    conErrorEnCaja([&] {
        TformServidoresPOP formServidoresPOP(conjuntosDatos().tServidores, &ventana);
        ejecutarDialogo(formServidoresPOP);
    });
}

void actCriteriosSpamEditarExecute(TformMenuPrincipal& ventana)
{
    conErrorEnCaja([&] {
        ConjuntoDatos& tReglas = conjuntosDatos().tReglas;
        tReglas.cerrar();
        tReglas.abrir();
        {
            TformCriteriosSpam formCriteriosSpam(tReglas, &ventana);
            ejecutarDialogo(formCriteriosSpam);
        }
        tReglas.cerrar();
    });
}
