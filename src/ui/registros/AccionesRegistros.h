#pragma once
// @short Main-window commands that open the record dialogs.

class InterfazMenuPrincipal;

void actCuentasEmailExecute(InterfazMenuPrincipal& ventana);
// The same dialog, opened on a new record (the first-start hint's button).
void actCuentasEmailNuevaExecute(InterfazMenuPrincipal& ventana);
void actCuentasConfianzaExecute(InterfazMenuPrincipal& ventana);
void actServidoresPOPExecute(InterfazMenuPrincipal& ventana);
void actCriteriosSpamEditarExecute(InterfazMenuPrincipal& ventana);
