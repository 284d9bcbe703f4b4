#pragma once
// @short The main window's command for the configuration dialog.

class TformMenuPrincipal;

// Shows the configuration dialog and, however it closes, reloads the settings record.
void actConfiguracionExecute(TformMenuPrincipal& ventana);
