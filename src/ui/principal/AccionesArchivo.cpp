/*
 * Each menu command forwards to an Archivo operation on one table, either moving its rows to the
 * history or emptying it; the main-window argument is unused. The email, event log and rule
 * application tables each have both commands, and spam criteria can only be moved.
 */
#include "ui/principal/AccionesArchivo.h"

#include "view/Archivo.h"

// The grids and viewers read the tables again when they next open; nothing to refresh here.

void actEmailHistoricoExecute(InterfazMenuPrincipal&)
{
    Archivo::pasarTablaAlHistorico(Archivo::Tabla::Emails);
}

void actEliminarEmailActualesExecute(InterfazMenuPrincipal&)
{
    Archivo::eliminarTablaActual(Archivo::Tabla::Emails);
}

void actLogHistoricoExecute(InterfazMenuPrincipal&)
{
    Archivo::pasarTablaAlHistorico(Archivo::Tabla::Sucesos);
}

void actEliminarLogExecute(InterfazMenuPrincipal&)
{
    Archivo::eliminarTablaActual(Archivo::Tabla::Sucesos);
}

void actPasarAplicacionReglasHistoricoExecute(InterfazMenuPrincipal&)
{
    Archivo::pasarTablaAlHistorico(Archivo::Tabla::AplicacionReglas);
}

void actEliminarAplicarReglasActualesExecute(InterfazMenuPrincipal&)
{
    Archivo::eliminarTablaActual(Archivo::Tabla::AplicacionReglas);
}

void actPasarCriteriosSpamExecute(InterfazMenuPrincipal&)
{
    Archivo::pasarCriteriosSpamAlHistorico();
}
