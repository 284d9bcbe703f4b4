#pragma once
// @short The main window's "Visualizar": the grid's current message in a viewer window of its own.

class TformMenuPrincipal;

void actVisualizarEMailExecute(TformMenuPrincipal& f);
