#include "ui/principal/AccionesArchivo.h"

#include "view/Archivo.h"

// The grids and viewers read the tables again when they next open; nothing to refresh here.

void actEmailHistoricoExecute(TformMenuPrincipal&)
{
    Archivo::pasarTablaAlHistorico(Archivo::Tabla::Emails);
}

void actEliminarEmailActualesExecute(TformMenuPrincipal&)
{
    Archivo::eliminarTablaActual(Archivo::Tabla::Emails);
}

void actLogHistoricoExecute(TformMenuPrincipal&)
{
    Archivo::pasarTablaAlHistorico(Archivo::Tabla::Sucesos);
}

void actEliminarLogExecute(TformMenuPrincipal&)
{
    Archivo::eliminarTablaActual(Archivo::Tabla::Sucesos);
}

void actPasarAplicacionReglasHistoricoExecute(TformMenuPrincipal&)
{
    Archivo::pasarTablaAlHistorico(Archivo::Tabla::AplicacionReglas);
}

void actEliminarAplicarReglasActualesExecute(TformMenuPrincipal&)
{
    Archivo::eliminarTablaActual(Archivo::Tabla::AplicacionReglas);
}

void actPasarCriteriosSpamExecute(TformMenuPrincipal&)
{
    Archivo::pasarCriteriosSpamAlHistorico();
}
