#pragma once
// @short What a check and the new-mail notice need from the main window.

#include "check/AvisosNuevos.h"
#include "core/InterfazPrincipal.h"

#include <QStringList>
#include <QVariantMap>

// How one account of a check ended.
struct ResultadoCuenta {
    QString usuario;
    QString servidor;
    bool leida = true; // false: it could not be read (connection, login, lost session)
    bool otroEquipo = false; // left alone: another workstation was checking it
    QString motivo;    // why not, in words for the user
    int mensajes = 0;
    int spam = 0;
    int eliminados = 0;
};

// The main window implements this; tests drive a check headless with a recording double.
class InterfazComprobacion : public InterfazPrincipal {
public:
    // Each account as it ends, read or not.
    virtual void cuentaTerminada(const ResultadoCuenta&) {}
    // Whether this window tells its user of new mail. A check run without one (the command
    // line) leaves what was announced alone, so the desktop still announces what it found.
    virtual bool anunciaNuevos() const { return false; }
    // Once a check ends: the messages it found that are new, not spam and never announced.
    virtual void avisarMensajesNuevos(const QList<MensajeNuevo>&) {}
    // lInfoEMail, the running totals line.
    virtual void establecerInfoEMail(const QString& texto) = 0;
    // The progress bar bp: shown only during a check.
    virtual void mostrarProgreso(bool visible) = 0;
    virtual void establecerRangoProgreso(int minimo, int maximo) = 0;
    virtual void establecerPosicionProgreso(int posicion) = 0;
    // Lets waiting window messages run (cancel clicks, timer ticks) inside a long step.
    virtual void procesarMensajes() = 0;
    // The same while the check waits on a server that takes its time.
    virtual void procesarMensajesEnEspera() { procesarMensajes(); }
    // Whether a cancel request ends a wait on a server at once (the message in course is
    // then not recorded and the session is dropped) or only before the next message.
    virtual bool cancelarDuranteEspera() const { return true; }
    // Repaints the whole window inside a blocking step.
    virtual void repintarVentana() = 0;
    // The check's cancel request, comprobacionCancelada.
    virtual bool comprobacionCanceladaSolicitada() const = 0;
    virtual void establecerComprobacionCancelada(bool cancelada) = 0;
    // Enables or disables one action by its name ("actCancelarComprobacion").
    virtual void habilitarAccion(const QString& nombre, bool habilitada) = 0;
    // mTemp: the senders read by the check, one a line, for the new-mail notice.
    virtual void limpiarRemitentes() = 0;
    virtual void agregarRemitente(const QString& remitente) = 0;
    virtual QStringList remitentes() const = 0;
    // The window's tag: 10 while the new-mail notice is open, 0 otherwise.
    virtual int etiqueta() const = 0;
    virtual void establecerEtiqueta(int valor) = 0;
    // The grid of current messages: re-read from the database, or grown by one row.
    virtual void recargarRecibidos() = 0;
    virtual void agregarRecibido(const QVariantMap& fila) = 0;
    // Temporizador: stopped while a notice is open; started again with the interval it has.
    virtual void detenerTemporizador() = 0;
    virtual void iniciarTemporizador() = 0;
    // The new-mail notice for an account with numeroEmails messages, shown or refreshed.
    virtual void mostrarAviso(int numeroEmails) = 0;
    // The new-mail sound, "aviso.wav" (Rutas::ficheroAviso); silent when missing.
    virtual void reproducirSonidoAviso() = 0;
    // Brings a minimised main window back to its normal state (one hidden in the tray stays hidden).
    virtual void restaurarVentana() = 0;
};
