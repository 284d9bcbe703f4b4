/*
 * Opens the Papelera window on the stack, so it exists only while ejecutarDialogo runs it.
 */
#include "ui/papelera/AccionesPapelera.h"

#include "ui/comun/EjecutorDialogos.h"
#include "ui/comun/InterfazMenuPrincipal.h"
#include "ui/papelera/TformPapelera.h"

void actPapeleraExecute(InterfazMenuPrincipal& f)
{
    TformPapelera ventana(f.comprobacion(), f.ventana());
    ejecutarDialogo(ventana);
}
