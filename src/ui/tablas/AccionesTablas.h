#pragma once
// @short Main-window commands of the " Visualizar " menu: each opens the table viewer on one table.

#include <QString>

class TformMenuPrincipal;

// Opens a new viewer on the view of that action, modally.
void abrirVisualizar(TformMenuPrincipal& ventana, const QString& accion);

void actVisualizarHistoricoExecute(TformMenuPrincipal& ventana);
void actVisualizarHistoricoEmailExecute(TformMenuPrincipal& ventana);
void actVisualizarLogExecute(TformMenuPrincipal& ventana);
void actVisualizarHistoricoLogExecute(TformMenuPrincipal& ventana);
void actVisualizarCuentasExecute(TformMenuPrincipal& ventana);
void actVisualizarServidoresPOPExecute(TformMenuPrincipal& ventana);
void actVisualizarConfianzaExecute(TformMenuPrincipal& ventana);
void actVisualizarAsuntoConfianzaExecute(TformMenuPrincipal& ventana);
void actVisualizarCriteriosSpamExecute(TformMenuPrincipal& ventana);
void actVisualizarAplicacionReglasExecute(TformMenuPrincipal& ventana);
void actVisualizarAplicacionRHistoricoExecute(TformMenuPrincipal& ventana);
void actNumRegAplExecute(TformMenuPrincipal& ventana);
