#pragma once
// @short Commands of the archive actions: move or empty the log, the history and the rule applications; archive unused criteria.

class InterfazMenuPrincipal;

void actEmailHistoricoExecute(InterfazMenuPrincipal& ventana);
void actEliminarEmailActualesExecute(InterfazMenuPrincipal& ventana);
void actLogHistoricoExecute(InterfazMenuPrincipal& ventana);
void actEliminarLogExecute(InterfazMenuPrincipal& ventana);
void actPasarAplicacionReglasHistoricoExecute(InterfazMenuPrincipal& ventana);
void actEliminarAplicarReglasActualesExecute(InterfazMenuPrincipal& ventana);
void actPasarCriteriosSpamExecute(InterfazMenuPrincipal& ventana);
