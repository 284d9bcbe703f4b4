#pragma once
// @short The main window's classification commands: Es Spam, Clasificar interactivo, Eliminar, Confiar, Calificar email manual.

class TformMenuPrincipal;

void actClasificarSpamExecute(TformMenuPrincipal& ventana);
void actClasificarSpamIntExecute(TformMenuPrincipal& ventana);
void actEliminarEMailExecute(TformMenuPrincipal& ventana);
void actConfiarEmailExecute(TformMenuPrincipal& ventana);
void actCalificarEmailManualExecute(TformMenuPrincipal& ventana);
