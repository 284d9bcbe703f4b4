#pragma once
// @short What logic may tell the main window: status texts and their repaint.

#include <QString>

// The main window implements this; headless code and tests use a recording double.
class InterfazPrincipal {
public:
    virtual ~InterfazPrincipal() = default;
    // Text of a status-bar panel (0: status and hints, 1: database in use).
    virtual void establecerTextoPanel(int panel, const QString& texto) = 0;
    virtual QString textoPanel(int panel) const = 0;
    // Shows the status bar's new texts at once, inside a blocking step.
    virtual void repintarBarraEstado() {}
};

// The installed main window, or nullptr when none exists (tests, start-up).
InterfazPrincipal* interfazPrincipal();
void establecerInterfazPrincipal(InterfazPrincipal* i);
