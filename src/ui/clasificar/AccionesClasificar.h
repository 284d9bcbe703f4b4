#pragma once
// @short The main window's classification commands: Es Spam, Clasificar interactivo, Eliminar, Confiar, No es Spam, Calificar email manual.

class InterfazMenuPrincipal;

void actClasificarSpamExecute(InterfazMenuPrincipal& ventana);
void actClasificarSpamIntExecute(InterfazMenuPrincipal& ventana);
void actEliminarEMailExecute(InterfazMenuPrincipal& ventana);
void actConfiarEmailExecute(InterfazMenuPrincipal& ventana);
void actNoEsSpamExecute(InterfazMenuPrincipal& ventana);
void actCalificarEmailManualExecute(InterfazMenuPrincipal& ventana);
