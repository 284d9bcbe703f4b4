#pragma once
// @short Commands of the archive actions: move or empty the log, the history and the rule applications; archive unused criteria.

class TformMenuPrincipal;

void actEmailHistoricoExecute(TformMenuPrincipal& ventana);
void actEliminarEmailActualesExecute(TformMenuPrincipal& ventana);
void actLogHistoricoExecute(TformMenuPrincipal& ventana);
void actEliminarLogExecute(TformMenuPrincipal& ventana);
void actPasarAplicacionReglasHistoricoExecute(TformMenuPrincipal& ventana);
void actEliminarAplicarReglasActualesExecute(TformMenuPrincipal& ventana);
void actPasarCriteriosSpamExecute(TformMenuPrincipal& ventana);
