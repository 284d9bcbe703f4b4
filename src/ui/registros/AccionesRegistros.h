#pragma once
// @short Main-window commands that open the record dialogs.

class TformMenuPrincipal;

void actCuentasEmailExecute(TformMenuPrincipal& ventana);
// The same dialog, opened on a new record (the first-start hint's button).
void actCuentasEmailNuevaExecute(TformMenuPrincipal& ventana);
void actCuentasConfianzaExecute(TformMenuPrincipal& ventana);
void actServidoresPOPExecute(TformMenuPrincipal& ventana);
void actCriteriosSpamEditarExecute(TformMenuPrincipal& ventana);
