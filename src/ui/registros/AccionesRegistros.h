#pragma once
// @short Main-window commands that open the record dialogs.

class TformMenuPrincipal;

void actCuentasEmailExecute(TformMenuPrincipal& ventana);
void actCuentasConfianzaExecute(TformMenuPrincipal& ventana);
void actServidoresPOPExecute(TformMenuPrincipal& ventana);
void actCriteriosSpamEditarExecute(TformMenuPrincipal& ventana);
