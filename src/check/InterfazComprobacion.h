#pragma once
// @short What a check and the new-mail notice need from the main window.

#include "core/InterfazPrincipal.h"

#include <QStringList>

// The main window implements this; tests drive a check headless with a recording double.
class InterfazComprobacion : public InterfazPrincipal {
public:
    // lInfoEMail, the running totals line.
    virtual void mostrarInfoEMail(const QString& texto) = 0;
    // The progress bar bp: range, shown and repainted.
    virtual void prepararProgreso(int minimo, int maximo) = 0;
    virtual void avanzarProgreso(int posicion) = 0;
    virtual void ocultarProgreso() = 0;
    // Lets waiting window messages run (cancel clicks, timer ticks) and repaints.
    virtual void dejarPasarMensajes() = 0;
    virtual void habilitarVisualizar(bool habilitar) = 0;
    virtual void habilitarCancelar(bool habilitar) = 0;
    // comprobacionCancelada.
    virtual bool cancelacionPedida() const = 0;
    virtual void anularCancelacion() = 0;
    // mTemp: the senders of the messages read in this check.
    virtual void vaciarRemitentes() = 0;
    virtual void anadirRemitente(const QString& remitente) = 0;
    virtual QStringList remitentes() const = 0;
    // The grid over recibidos: emptied, grown by one row (its IDAUTO), or read again whole.
    virtual void vaciarRejilla() = 0;
    virtual void anadirFilaRejilla(qint64 idauto) = 0;
    virtual void recargarRejilla() = 0;
    // The notice flag (the window's tag: 10 while a notice is open).
    virtual int tag() const = 0;
    virtual void establecerTag(int tag) = 0;
    // Temporizador: stopped while a notice is open; started again with the interval it has.
    virtual void detenerTemporizador() = 0;
    virtual void iniciarTemporizador() = 0;
    // Brings a minimised main window back to its normal state (a window hidden in the tray stays hidden).
    virtual void restaurarVentana() = 0;
};
