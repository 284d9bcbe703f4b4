#pragma once
// @short The main window's "Papelera": the copies of the messages deleted on the server.

class InterfazMenuPrincipal;

void actPapeleraExecute(InterfazMenuPrincipal& f);
