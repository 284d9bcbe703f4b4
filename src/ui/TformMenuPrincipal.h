#pragma once
// @short The main window: status bar, timer and the actions of the program.

#include "core/InterfazPrincipal.h"

#include <QMainWindow>

class PanelEstado;
class QAction;
class QStatusBar;
class QTimer;

class TformMenuPrincipal : public QMainWindow, public InterfazPrincipal {
    Q_OBJECT
public:
    explicit TformMenuPrincipal(QWidget* parent = nullptr);
    ~TformMenuPrincipal() override;

    // InterfazPrincipal
    void establecerTextoPanel(int panel, const QString& texto) override;
    QString textoPanel(int panel) const override;

    // The width rule of the first status panel.
    void FormResize();
    // Loads the settings and arms the timer; called once after construction.
    void FormCreate();

    QStatusBar* be;
    PanelEstado* panelEstado;
    PanelEstado* panelBD;
    QTimer* Temporizador;
    QAction* actComprobarEMail;
    QAction* actCancelarComprobacion;
    QAction* actSalir;
    bool comprobacionCancelada = false;

    // Initial width of the first status panel, kept when neither database flag is set.
    static constexpr int anchoInicialPanel = 50;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void actSalirExecute();
    void TemporizadorTimer();
};
