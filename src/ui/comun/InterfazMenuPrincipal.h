#pragma once
// @short What the commands of the window families need from the main window, and no more.

class DataGrid;
class InterfazComprobacion;
class QWidget;

// TformMenuPrincipal implements this; each family's commands take it, so that none of them
// reaches into the main window's own widgets or depends on its header.
class InterfazMenuPrincipal {
public:
    virtual ~InterfazMenuPrincipal() = default;
    // The main window itself, as the parent of the windows a command opens.
    virtual QWidget* ventana() = 0;
    // The window as a check sees it: status texts, the grid's reload, the timer a viewer stops.
    virtual InterfazComprobacion& comprobacion() = 0;
    // The grid of current messages: the row under the cursor, the selection.
    virtual DataGrid& rejillaRecibidos() = 0;
    // Shows or hides the first-start hint by whether an active account exists.
    virtual void actualizarAvisoSinCuentas() = 0;
    // Arms or stops the automatic check by the settings as they are now.
    virtual void aplicarProgramacion() = 0;
};
