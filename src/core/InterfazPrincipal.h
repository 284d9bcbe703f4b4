#pragma once
// @short What logic may tell the main window: status texts, their repaint and the busy cursor.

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
    // The busy cursor: shown while a blocking step runs, nested; cursorNormal drops every level.
    virtual void ocuparCursor() {}
    virtual void liberarCursor() {}
    virtual void cursorNormal() {}
};

// The installed main window, or nullptr when none exists (tests, start-up, no window).
InterfazPrincipal* interfazPrincipal();
void establecerInterfazPrincipal(InterfazPrincipal* i);

// The busy cursor for the life of a blocking step (nothing when there is no window).
class CursorOcupado {
public:
    CursorOcupado() : ventana_(interfazPrincipal())
    {
        if (ventana_)
            ventana_->ocuparCursor();
    }
    ~CursorOcupado()
    {
        if (ventana_ && ventana_ == interfazPrincipal())
            ventana_->liberarCursor();
    }
    CursorOcupado(const CursorOcupado&) = delete;
    CursorOcupado& operator=(const CursorOcupado&) = delete;

private:
    InterfazPrincipal* ventana_;
};
