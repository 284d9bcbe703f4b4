#pragma once
// @short The main window's classification commands: Es Spam, Clasificar interactivo, Eliminar, Confiar, No es Spam, Calificar email manual.

class TformMenuPrincipal;

void actClasificarSpamExecute(TformMenuPrincipal& ventana);
void actClasificarSpamIntExecute(TformMenuPrincipal& ventana);
void actEliminarEMailExecute(TformMenuPrincipal& ventana);
void actConfiarEmailExecute(TformMenuPrincipal& ventana);
void actNoEsSpamExecute(TformMenuPrincipal& ventana);
void actCalificarEmailManualExecute(TformMenuPrincipal& ventana);
