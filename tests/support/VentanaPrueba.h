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
    QList<qint64> filasRejilla;
    int recargas = 0;
    int tagVentana = 0;
    bool temporizadorActivo = false;
    int restauraciones = 0;
    // Runs at each point where window messages may run (a test presses "Cancelar" here).
    std::function<void()> alDejarPasarMensajes;

    void establecerTextoPanel(int panel, const QString& t) override
    {
        paneles[panel] = t;
        if (panel == 0)
            estados << t;
    }
    QString textoPanel(int panel) const override { return paneles[panel]; }
    void mostrarInfoEMail(const QString& t) override
    {
        infoEMail = t;
        infos << t;
    }
    void prepararProgreso(int minimo, int maximo) override
    {
        progresoMinimo = minimo;
        progresoMaximo = maximo;
        progresoVisible = true;
    }
    void avanzarProgreso(int posicion) override { progresoPosicion = posicion; }
    void ocultarProgreso() override { progresoVisible = false; }
    void dejarPasarMensajes() override
    {
        if (alDejarPasarMensajes)
            alDejarPasarMensajes();
    }
    void habilitarVisualizar(bool h) override { visualizarHabilitado = h; }
    void habilitarCancelar(bool h) override { cancelarHabilitado = h; }
    bool cancelacionPedida() const override { return cancelar; }
    void anularCancelacion() override { cancelar = false; }
    void vaciarRemitentes() override { mTemp.clear(); }
    void anadirRemitente(const QString& r) override { mTemp << r; }
    QStringList remitentes() const override { return mTemp; }
    void vaciarRejilla() override { filasRejilla.clear(); }
    void anadirFilaRejilla(qint64 idauto) override { filasRejilla << idauto; }
    void recargarRejilla() override { ++recargas; }
    int tag() const override { return tagVentana; }
    void establecerTag(int t) override { tagVentana = t; }
    void detenerTemporizador() override { temporizadorActivo = false; }
    void iniciarTemporizador() override { temporizadorActivo = true; }
    void restaurarVentana() override { ++restauraciones; }
};
