#include "ui/configuracion/AccionesConfiguracion.h"

#include "core/Configuracion.h"
#include "ui/comun/EjecutorDialogos.h"
#include "ui/configuracion/TformConfiguracion.h"
#include "ui/principal/TformMenuPrincipal.h"

void actConfiguracionExecute(TformMenuPrincipal& ventana)
{
    {
        TformConfiguracion formConfiguracion(&ventana);
        ejecutarDialogo(formConfiguracion);
    }
    cargarConfiguracion();
}
