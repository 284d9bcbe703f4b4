#pragma once
// @short Main-window commands of the " Visualizar " menu: each opens the table viewer on one table.

#include <QString>

class InterfazMenuPrincipal;

// Opens a new viewer on the view of that action, modally.
void abrirVisualizar(InterfazMenuPrincipal& ventana, const QString& accion);

void actVisualizarHistoricoExecute(InterfazMenuPrincipal& ventana);
void actVisualizarHistoricoEmailExecute(InterfazMenuPrincipal& ventana);
void actVisualizarLogExecute(InterfazMenuPrincipal& ventana);
void actVisualizarHistoricoLogExecute(InterfazMenuPrincipal& ventana);
void actVisualizarCuentasExecute(InterfazMenuPrincipal& ventana);
void actVisualizarServidoresPOPExecute(InterfazMenuPrincipal& ventana);
void actVisualizarConfianzaExecute(InterfazMenuPrincipal& ventana);
void actVisualizarAsuntoConfianzaExecute(InterfazMenuPrincipal& ventana);
void actVisualizarCriteriosSpamExecute(InterfazMenuPrincipal& ventana);
void actVisualizarAplicacionReglasExecute(InterfazMenuPrincipal& ventana);
void actVisualizarAplicacionRHistoricoExecute(InterfazMenuPrincipal& ventana);
void actNumRegAplExecute(InterfazMenuPrincipal& ventana);
