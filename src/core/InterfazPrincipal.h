#pragma once
// @short What logic may tell the main window: status texts and letting window messages run.

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The main window implements this; headless code and tests use a recording double.
class InterfazPrincipal {
public:
    virtual ~InterfazPrincipal() = default;
    // Text of a status-bar panel (0: status and hints, 1: database in use).
    virtual void establecerTextoPanel(int panel, const QString& texto) = 0;
    virtual QString textoPanel(int panel) const = 0;
    // Shows the status bar's new texts at once, inside a blocking step.
    virtual void repintarBarraEstado() {}

    // The summary line under the grid.
    virtual void establecerInfoEMail(const QString& /*texto*/) {}
    // The progress bar: shown only during a check.
    virtual void mostrarProgreso(bool /*visible*/) {}
    virtual void establecerRangoProgreso(int /*minimo*/, int /*maximo*/) {}
    virtual void establecerPosicionProgreso(int /*posicion*/) {}
    // Lets waiting window messages run (cancel clicks, timer ticks) inside a long step.
    virtual void procesarMensajes() {}
    // The check's cancel request.
    virtual bool comprobacionCanceladaSolicitada() const { return false; }
    virtual void establecerComprobacionCancelada(bool /*cancelada*/) {}
    // Enables or disables one action by its name ("actCancelarComprobacion").
    virtual void habilitarAccion(const QString& /*nombre*/, bool /*habilitada*/) {}
    // The senders read by the check, one a line, for the new-mail notice.
    virtual void limpiarRemitentes() {}
    virtual void agregarRemitente(const QString& /*remitente*/) {}
    virtual QStringList remitentes() const { return {}; }
    // Repaints the whole window inside a blocking step; the busy cursor while a check runs.
    virtual void repintarVentana() {}
    virtual void cursorOcupado(bool /*ocupado*/) {}
    // The window's tag: 10 while the new-mail notice is open, 0 otherwise.
    virtual int etiqueta() const { return 0; }
    virtual void establecerEtiqueta(int /*valor*/) {}
    // The grid of current messages: re-read from the database, or grown by one row.
    virtual void recargarRecibidos() {}
    virtual void agregarRecibido(const QVariantMap& /*fila*/) {}
};

// The installed main window, or nullptr when none exists (tests, start-up).
InterfazPrincipal* interfazPrincipal();
void establecerInterfazPrincipal(InterfazPrincipal* i);
