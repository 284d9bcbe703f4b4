#pragma once
// @short The main window's command for the configuration dialog.

class InterfazMenuPrincipal;

// Shows the configuration dialog and, however it closes, reloads the settings record.
void actConfiguracionExecute(InterfazMenuPrincipal& ventana);
