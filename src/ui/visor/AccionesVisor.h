#pragma once
// @short The main window's "Visualizar": the grid's current message in a viewer window of its own.

class InterfazMenuPrincipal;

void actVisualizarEMailExecute(InterfazMenuPrincipal& f);
