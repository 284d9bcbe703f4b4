#include "ui/configuracion/AccionesConfiguracion.h"

#include "core/Configuracion.h"
#include "ui/comun/EjecutorDialogos.h"
#include "ui/comun/InterfazMenuPrincipal.h"
#include "ui/configuracion/TformConfiguracion.h"

#include <utility>

void actConfiguracionExecute(InterfazMenuPrincipal& ventana)
{
    const auto programacion = [] { return std::pair{configuracion.comprobarAlInicio, configuracion.intervaloMinutos}; };
    const auto antes = programacion();
    {
        TformConfiguracion formConfiguracion(ventana.ventana());
        ejecutarDialogo(formConfiguracion);
    }
    cargarConfiguracion();
    // A changed interval or box takes effect now; unchanged, the running countdown goes on.
    if (programacion() != antes)
        ventana.aplicarProgramacion();
}
