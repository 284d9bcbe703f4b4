#include "ui/configuracion/AccionesConfiguracion.h"

#include "core/Configuracion.h"
#include "ui/comun/EjecutorDialogos.h"
#include "ui/comun/InterfazMenuPrincipal.h"
#include "ui/configuracion/TformConfiguracion.h"

void actConfiguracionExecute(InterfazMenuPrincipal& ventana)
{
    {
        TformConfiguracion formConfiguracion(ventana.ventana());
        ejecutarDialogo(formConfiguracion);
    }
    cargarConfiguracion();
}
