/*
 * The main window: a status bar with two panels, a check timer and three actions, all built in the
 * constructor. The window registers itself as the program's main interface and unregisters only if
 * it is still the registered one. FormCreate is called after construction: it loads the settings,
 * applies the panel width rule and arms the timer. From then on, each resize reapplies the width
 * rule. Each timer tick triggers the check action only if that action is enabled.
 */
#include "ui/TformMenuPrincipal.h"

#include "core/Configuracion.h"
#include "db/Tmd.h"
#include "ui/PanelEstado.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

TformMenuPrincipal::TformMenuPrincipal(QWidget* parent)
    : QMainWindow(parent)
    , be(new QStatusBar(this))
    , panelEstado(new PanelEstado(be))
    , panelBD(new PanelEstado(be))
    , Temporizador(new QTimer(this))
    , actComprobarEMail(new QAction(QStringLiteral("Leer Todos"), this))
    , actCancelarComprobacion(new QAction(QStringLiteral("Cancelar"), this))
    , actSalir(new QAction(QStringLiteral("Salir"), this))
{
    setObjectName(QStringLiteral("formMenuPrincipal"));
    setWindowTitle(QStringLiteral("Velmoran"));
    resize(782, 487);

    be->setObjectName(QStringLiteral("be"));
    panelEstado->setObjectName(QStringLiteral("panelEstado"));
    panelBD->setObjectName(QStringLiteral("panelBD"));
    // The first panel starts 50 pixels wide and keeps that width when neither database flag is
    // set, because FormResize then changes nothing.
    panelEstado->establecerAncho(anchoInicialPanel);
    // Ignored lets the database panel shrink below its text, so a long text never widens the bar;
    // with stretch 1 it takes whatever width the first panel leaves.
    panelBD->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    be->addWidget(panelEstado);
    be->addWidget(panelBD, 1);
    be->setSizeGripEnabled(true);
    setStatusBar(be);

    Temporizador->setObjectName(QStringLiteral("Temporizador"));
    // 20 seconds until FormCreate; it replaces this interval only when comprobarAlInicio is set.
    Temporizador->setInterval(20000);
    connect(Temporizador, &QTimer::timeout, this, &TformMenuPrincipal::TemporizadorTimer);

    actComprobarEMail->setObjectName(QStringLiteral("actComprobarEMail"));
    actComprobarEMail->setStatusTip(QStringLiteral("Lee los EMails de todas las cuentas"));
    actComprobarEMail->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    actComprobarEMail->setEnabled(false); // the check comes with the check cycle
    actCancelarComprobacion->setObjectName(QStringLiteral("actCancelarComprobacion"));
    actCancelarComprobacion->setStatusTip(QStringLiteral("Cancela la comprobación actual de E-Mail"));
    actSalir->setObjectName(QStringLiteral("actSalir"));
    actSalir->setStatusTip(QStringLiteral("Cierra esta aplicación"));
    connect(actSalir, &QAction::triggered, this, &TformMenuPrincipal::actSalirExecute);
    addActions({actComprobarEMail, actCancelarComprobacion, actSalir});

    // The destructor clears this registration only while it still points at this window.
    establecerInterfazPrincipal(this);
}

TformMenuPrincipal::~TformMenuPrincipal()
{
    if (interfazPrincipal() == this)
        establecerInterfazPrincipal(nullptr);
}

void TformMenuPrincipal::FormCreate()
{
    cargarConfiguracion();
    FormResize();
    actCancelarComprobacion->setEnabled(false);
    comprobacionCancelada = false;
    if (configuracion.comprobarAlInicio) {
        // Minutes to milliseconds: 5 minutes gives 300000.
        Temporizador->setInterval(configuracion.intervaloMinutos * 60000);
        // An interval of 0 never fires.
        if (Temporizador->interval() > 0)
            Temporizador->start();
    }
}

void TformMenuPrincipal::FormResize()
{
    // If both flags are set, the MySQL rule runs second and wins. For a 782-pixel window, Paradox
    // gives 722 and MySQL gives 602. max(0, …) keeps the width from going negative in a window
    // narrower than the margin.
    if (configuracion.tipoBDParadox)
        panelEstado->establecerAncho(std::max(0, width() - 60));
    if (configuracion.tipoBDMySQL)
        panelEstado->establecerAncho(std::max(0, width() - 180));
}

void TformMenuPrincipal::resizeEvent(QResizeEvent* e)
{
    // The base handler runs first, so width() already holds the new size when the rule reads it.
    QMainWindow::resizeEvent(e);
    FormResize();
}

void TformMenuPrincipal::establecerTextoPanel(int panel, const QString& texto)
{
    // Any panel number other than 0 goes to the database panel.
    PanelEstado* p = panel == 0 ? panelEstado : panelBD;
    p->setText(texto);
    // The database panel is narrow by the width rule: the whole text shows on hover.
    if (panel == 1)
        p->setToolTip(texto);
}

QString TformMenuPrincipal::textoPanel(int panel) const
{
    return (panel == 0 ? panelEstado : panelBD)->text();
}

void TformMenuPrincipal::actSalirExecute()
{
    // md may be null, and it is closed before the window closes.
    if (md)
        md->cerrar();
    close();
}

void TformMenuPrincipal::TemporizadorTimer()
{
    // Ticks that arrive while the action is disabled are dropped, not queued.
    if (actComprobarEMail->isEnabled())
        actComprobarEMail->trigger();
}

void TformMenuPrincipal::closeEvent(QCloseEvent* e)
{
    QMainWindow::closeEvent(e);
}
