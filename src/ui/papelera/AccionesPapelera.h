#pragma once
// @short The main window's "Papelera": the copies of the messages deleted on the server.

class TformMenuPrincipal;

void actPapeleraExecute(TformMenuPrincipal& f);
