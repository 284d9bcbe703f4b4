#pragma once
// @short A recording stand-in for the main window, so a check runs headless.

#include "check/InterfazComprobacion.h"

#include <QStringList>
#include <functional>

class VentanaPrueba : public InterfazComprobacion {
public:
    VentanaPrueba() { establecerInterfazPrincipal(this); }
    ~VentanaPrueba() override { establecerInterfazPrincipal(nullptr); }

    QString paneles[2];
    QStringList estados;        // every text panel 0 showed, in order
    QString infoEMail;
    QStringList infos;          // every lInfoEMail text, in order
    int progresoMinimo = 0, progresoMaximo = -1, progresoPosicion = 0;
    bool progresoVisible = false;
    bool visualizarHabilitado = true;
    bool cancelarHabilitado = false;
    bool cancelar = false;
    QStringList mTemp;
    QList<QVariantMap> filasRejilla; // rows added one by one
    int recargas = 0;
    int tagVentana = 0;
    bool temporizadorActivo = false;
    int restauraciones = 0;
    QList<int> avisos; // the message count of every new-mail notice shown
    int sonidos = 0;
    // Runs at each point where window messages may run (a test presses "Cancelar" here).
    std::function<void()> alDejarPasarMensajes;
    // Runs where window messages run during a wait on a server that takes its time.
    std::function<void()> alEsperarServidor;

    void establecerTextoPanel(int panel, const QString& t) override
    {
        paneles[panel] = t;
        if (panel == 0)
            estados << t;
    }
    QString textoPanel(int panel) const override { return paneles[panel]; }
    void establecerInfoEMail(const QString& t) override
    {
        infoEMail = t;
        infos << t;
    }
    void mostrarProgreso(bool visible) override { progresoVisible = visible; }
    void establecerRangoProgreso(int minimo, int maximo) override
    {
        progresoMinimo = minimo;
        progresoMaximo = maximo;
    }
    void establecerPosicionProgreso(int posicion) override { progresoPosicion = posicion; }
    void procesarMensajes() override
    {
        if (alDejarPasarMensajes)
            alDejarPasarMensajes();
    }
    void procesarMensajesEnEspera() override
    {
        if (alEsperarServidor)
            alEsperarServidor();
    }
    void repintarVentana() override {}
    bool comprobacionCanceladaSolicitada() const override { return cancelar; }
    void establecerComprobacionCancelada(bool c) override { cancelar = c; }
    void habilitarAccion(const QString& nombre, bool h) override
    {
        if (nombre == QStringLiteral("actVisualizarEMail"))
            visualizarHabilitado = h;
        else if (nombre == QStringLiteral("actCancelarComprobacion"))
            cancelarHabilitado = h;
    }
    void limpiarRemitentes() override { mTemp.clear(); }
    void agregarRemitente(const QString& r) override { mTemp << r; }
    QStringList remitentes() const override { return mTemp; }
    void recargarRecibidos() override { ++recargas; }
    void agregarRecibido(const QVariantMap& fila) override { filasRejilla << fila; }
    int etiqueta() const override { return tagVentana; }
    void establecerEtiqueta(int t) override { tagVentana = t; }
    void detenerTemporizador() override { temporizadorActivo = false; }
    void iniciarTemporizador() override { temporizadorActivo = true; }
    void restaurarVentana() override { ++restauraciones; }
    void mostrarAviso(int numeroEmails) override { avisos << numeroEmails; }
    void reproducirSonidoAviso() override { ++sonidos; }
    QList<ResultadoCuenta> cuentas; // every account's end, in order
    void cuentaTerminada(const ResultadoCuenta& r) override { cuentas << r; }
    QList<QList<MensajeNuevo>> anuncios; // every announcement of new messages, in order
    bool anuncia = true;
    bool anunciaNuevos() const override { return anuncia; }
    void avisarMensajesNuevos(const QList<MensajeNuevo>& nuevos) override { anuncios << nuevos; }
};
