#include "ui/papelera/AccionesPapelera.h"

#include "ui/comun/EjecutorDialogos.h"
#include "ui/papelera/TformPapelera.h"
#include "ui/principal/TformMenuPrincipal.h"

void actPapeleraExecute(TformMenuPrincipal& f)
{
    TformPapelera ventana(f, &f);
    ejecutarDialogo(ventana);
}
