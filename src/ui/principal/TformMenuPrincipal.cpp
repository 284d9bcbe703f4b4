/*
 * The program's main window: it builds one QAction per row of a static definition table, then the
 * received-mail grid, the menus, the toolbar and the tray menu, in that order, because the later
 * steps place those actions and hand the context menu to the grid. Every command runs through one
 * guard that beeps and refuses most actions while ciclo_.enCurso() reports a check, and turns
 * uncaught exceptions into an error box. While a check runs, status texts wait in fields for a
 * single-shot timer, and repaints of the window, the status bar and the grid are held to one per
 * intervaloRepintado. A periodic timer starts checks, or defers them while a modal dialog is open.
 * Closing or quitting during a check only raises the cancel flag and records the request, which
 * comprobar carries out once the check returns. Accounts that could not be read are gathered per
 * check and shown on the info line, in its tooltip and in the tray icon's hint.
 */
#include "ui/principal/TformMenuPrincipal.h"

#include "check/AvisosNuevos.h"
#include "check/BloqueoComprobacion.h"
#include "check/IdentidadMensaje.h"
#include "core/Ajustes.h"
#include "core/Configuracion.h"
#include "core/Dialogos.h"
#include "core/Errores.h"
#include "core/FicheroIni.h"
#include "core/Programa.h"
#include "core/Rutas.h"
#include "ui/aviso/TformAviso.h"
#include "ui/clasificar/AccionesClasificar.h"
#include "ui/comun/EjecutorDialogos.h"
#include "ui/configuracion/AccionesConfiguracion.h"
#include "db/Tmd.h"
#include "spam/Puntuacion.h"
#include "ui/rejilla/DataGrid.h"
#include "ui/principal/AccionesArchivo.h"
#include "ui/principal/TTrayIcon.h"
#include "ui/principal/TformAcercaDe.h"
#include "ui/papelera/AccionesPapelera.h"
#include "ui/registros/AccionesRegistros.h"
#include "ui/tablas/AccionesTablas.h"
#include "ui/visor/AccionesVisor.h"
#include "view/VisorCorreo.h"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <algorithm>
#include <QScreen>
#include <QHeaderView>
#include <QShortcut>
#include <QGuiApplication>
#include <QCursor>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

// Builds an icon from the resource PNG of that name and adds a disabled-mode pixmap: grey,
// lightened and mostly transparent.
QIcon icono(const char* nombre)
{
    // One decoded image feeds both pixmaps, so the normal and disabled looks always come from the
    // same picture.
    const QImage imagen(QStringLiteral(":/resources/iconos/%1.png").arg(QLatin1String(nombre)));
    QIcon i(QPixmap::fromImage(imagen));
    // The style's own disabled look barely dims a grey icon: a disabled action is shown
    // grey and faint, so that live and dead buttons read apart at a glance.
    QImage apagada = imagen.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < apagada.height(); ++y) {
        // After conversion to Format_ARGB32 each pixel is one 32-bit QRgb, so a scan line can be
        // walked as an array of width() values.
        auto* fila = reinterpret_cast<QRgb*>(apagada.scanLine(y));
        for (int x = 0; x < apagada.width(); ++x) {
            // Half the pixel's grey is added to 128, so every disabled pixel falls between 128 and
            // 255: grey 200 gives 228, black gives 128, white gives 255.
            const int gris = 128 + qGray(fila[x]) / 2;
            // Alpha keeps 35 percent of its value: 255 becomes 89, and fully transparent pixels
            // stay transparent.
            fila[x] = qRgba(gris, gris, gris, qAlpha(fila[x]) * 35 / 100);
        }
    }
    // Only the Disabled mode gets the faded pixmap; every other mode uses the original image.
    i.addPixmap(QPixmap::fromImage(apagada), QIcon::Disabled);
    return i;
}

} // namespace

// One row per action: what it shows and the command behind it. An action without a
// command stays disabled whatever asks to enable it. Commands of other window families
// are free functions of theirs taking the window as InterfazMenuPrincipal.
struct TformMenuPrincipal::DefinicionAccion {
    // Pointer to the window's QAction* member for this row; crearAcciones fills it, and acciones,
    // accion and habilitarAccion read it. Because it names a member of the class rather than of an
    // object, one static table serves any window.
    QAction* TformMenuPrincipal::*miembro;
    // Object name of the action, and the key that accion, habilitarAccion and
    // permitidaDuranteComprobacion compare against.
    const char* nombre;
    // Visible text, read as UTF-8; an ampersand marks the mnemonic letter, as in "Es &Spam".
    const char* caption;
    // Used as both the status tip and the tooltip of the action.
    const char* hint;
    // An empty sequence means the action has no shortcut.
    QKeySequence tecla;
    // Base name of the PNG that icono() loads from the resources.
    const char* icono;
    // Member-function pointers fit here too: std::function calls them with the window as the
    // object, which lets the table mix member commands with free functions.
    std::function<void(TformMenuPrincipal&)> comando;
    // In the table only actCancelarComprobacion and actVisualizarEMail start disabled; every other
    // row with a command starts enabled.
    enum Inicio { Habilitada, Deshabilitada } inicio = Habilitada;
};

// The action list, in its order.
const std::vector<TformMenuPrincipal::DefinicionAccion>& TformMenuPrincipal::definicionesAcciones()
{
    using T = TformMenuPrincipal;
    // Built on the first call and returned as the same vector afterwards. Its order is the order
    // in which actions are created, added to the window and returned by acciones().
    static const std::vector<DefinicionAccion> d = {
        {&T::actComprobarEMail, "actComprobarEMail", "Leer Todos", "Lee los EMails de todas las cuentas",
            QKeySequence(Qt::CTRL | Qt::Key_M), "leer", &T::actComprobarEMailExecute},
        {&T::actCancelarComprobacion, "actCancelarComprobacion", "Cancelar", "Cancela la comprobación actual de E-Mail",
            {}, "cancelar", &T::actCancelarComprobacionExecute, DefinicionAccion::Deshabilitada},
        {&T::actClasificarSpam, "actClasificarSpam", "Es &Spam", "Clasifica el E-Mail actual como Spam",
            QKeySequence(Qt::Key_F3), "spam", actClasificarSpamExecute},
        {&T::actClasificarSpamInt, "actClasificarSpamInt", "Clasificar interactivo",
            "Muestra la ventana de clasificación de email para modificar", {}, "clasificar", actClasificarSpamIntExecute},
        {&T::actConfiarEmail, "actConfiarEmail", "Confiar",
            "Agrega el e-mail actual a las cuentas de confianza (no se tendrán en cuenta para la comprobación de Spam)",
            QKeySequence(Qt::Key_F4), "confiar", actConfiarEmailExecute},
        {&T::actNoEsSpam, "actNoEsSpam", "No es Spam", "Enseña a la puntuación que los E-Mail seleccionados no son Spam",
            {}, "confiar", actNoEsSpamExecute},
        {&T::actEliminarEMail, "actEliminarEMail", "Eliminar", "Elimina el E-Mail seleccionado",
            QKeySequence(Qt::Key_F11), "eliminar", actEliminarEMailExecute},
        {&T::actPapelera, "actPapelera", "Papelera", "Muestra las copias de los E-Mail eliminados del servidor", {},
            "historico", actPapeleraExecute},
        {&T::actCalificarEmailManual, "actCalificarEmailManual", "Calificar email manual",
            "Muestra la ventana de calificación de email", {}, "calificar", actCalificarEmailManualExecute},
        {&T::actVisualizarEMail, "actVisualizarEMail", "&Visualizar", "Visualiza el contenido del E-Mail actual",
            QKeySequence(Qt::Key_F2), "visualizar", actVisualizarEMailExecute, DefinicionAccion::Deshabilitada},
        {&T::actVisualizarHistorico, "actVisualizarHistorico", "Actuales", "Muestra todos los emails actuales", {},
            "tabla", actVisualizarHistoricoExecute},
        {&T::actVisualizarHistoricoEmail, "actVisualizarHistoricoEmail", "Histórico",
            "Visualiza todos los emails guardados en el histórico", {}, "historico", actVisualizarHistoricoEmailExecute},
        {&T::actVisualizarLog, "actVisualizarLog", "Actuales",
            "Muestra todos los sucesos que han ocurrido en la aplicación actualmente", {}, "sucesos", actVisualizarLogExecute},
        {&T::actVisualizarHistoricoLog, "actVisualizarHistoricoLog", "Histórico",
            "Visualiza todos los sucesos que han ocurrido en la aplicación", {}, "historico", actVisualizarHistoricoLogExecute},
        {&T::actVisualizarCuentas, "actVisualizarCuentas", "Cuentas", "Cuentas de email que se comprobarán", {},
            "cuentas", actVisualizarCuentasExecute},
        {&T::actVisualizarServidoresPOP, "actVisualizarServidoresPOP", "Servidores POP",
            "Muestra los servidores POP3 utilizados por las cuentas", {}, "servidores", actVisualizarServidoresPOPExecute},
        {&T::actVisualizarConfianza, "actVisualizarConfianza", "Cuentas de confianza", "Cuentas de email de confianza",
            {}, "confianza", actVisualizarConfianzaExecute},
        {&T::actVisualizarAsuntoConfianza, "actVisualizarAsuntoConfianza", "Asuntos confianza", "Asuntos de confianza",
            {}, "confianza", actVisualizarAsuntoConfianzaExecute},
        {&T::actVisualizarCriteriosSpam, "actVisualizarCriteriosSpam", "Criterios de spam",
            "Visualizar criterios de Spam (reglas)", {}, "criterios", actVisualizarCriteriosSpamExecute},
        {&T::actVisualizarAplicacionReglas, "actVisualizarAplicacionReglas", "Actuales",
            "Visualiza las reglas antispam aplicadas", {}, "tabla", actVisualizarAplicacionReglasExecute},
        {&T::actVisualizarAplicacionRHistorico, "actVisualizarAplicacionRHistorico", "Histórico",
            "Muestra todas las reglas aplicadas (histórico)", {}, "historico", actVisualizarAplicacionRHistoricoExecute},
        {&T::actNumRegApl, "actNumRegApl", "Nº aplicación reglas", "Número de veces que se han aplicado las reglas", {},
            "recuento", actNumRegAplExecute},
        {&T::actEmailHistorico, "actEmailHistorico", "Pasar emails al histórico",
            "Pasa todos los emails actuales al histórico de emails", {}, "archivar", actEmailHistoricoExecute},
        {&T::actEliminarEmailActuales, "actEliminarEmailActuales", "Eliminar emails actuales",
            "Elimina los emails actuales (no pasados al histórico)", {}, "eliminar", actEliminarEmailActualesExecute},
        {&T::actLogHistorico, "actLogHistorico", "Pasar al histórico", "Pasa todos los sucesos al histórico de sucesos",
            {}, "archivar", actLogHistoricoExecute},
        {&T::actEliminarLog, "actEliminarLog", "Eliminar sucesos actuales",
            "Elimina todos los sucesos actuales (no los históricos)", {}, "eliminar", actEliminarLogExecute},
        {&T::actPasarAplicacionReglasHistorico, "actPasarAplicacionReglasHistorico", "Pasar a histórico",
            "Pasa \"Aplicación reglas\" actuales a histórico", {}, "archivar", actPasarAplicacionReglasHistoricoExecute},
        {&T::actEliminarAplicarReglasActuales, "actEliminarAplicarReglasActuales", "Eliminar actuales",
            "Elimina las reglas aplicadas actualmente (no pasadas al histórico)", {}, "eliminar", actEliminarAplicarReglasActualesExecute},
        {&T::actPasarCriteriosSpam, "actPasarCriteriosSpam", "Pasar criterios histórico",
            "Pasa los criterios no utilizados al histórico de criterios de spam", {}, "archivar", actPasarCriteriosSpamExecute},
        {&T::actCuentasEmail, "actCuentasEmail", "Cuentas de email", "Cuentas de email a comprobar", {}, "cuentas",
            actCuentasEmailExecute},
        {&T::actCuentasConfianza, "actCuentasConfianza", "Cuentas de confianza",
            "Modificar/Eliminar/Añadir cuentas de confianza", {}, "confianza", actCuentasConfianzaExecute},
        {&T::actServidoresPOP, "actServidoresPOP", "Servidores POP3", "Modificar/Eliminar/Añadir servidores POP3", {},
            "servidores", actServidoresPOPExecute},
        {&T::actCriteriosSpamEditar, "actCriteriosSpamEditar", "Criterios de spam", "Editar criterios de spam", {},
            "criterios", actCriteriosSpamEditarExecute},
        {&T::actConfiguracion, "actConfiguracion", "Configuración", "Opciones de configuración", {}, "configuracion",
            actConfiguracionExecute},
        {&T::actOcultarFiltros, "actOcultarFiltros", "Ocultar/Mostrar filtros",
            "Oculta la opción de filtrado en las columnas", {}, "filtros", &T::actOcultarFiltrosExecute},
        {&T::actOcultarAgrupacion, "actOcultarAgrupacion", "Ocultar/Mostrar agrupación",
            "Muestra/Oculta el panel de agrupación", {}, "agrupacion", &T::actOcultarAgrupacionExecute},
        {&T::actOcultarMostrarSumario, "actOcultarMostrarSumario", "Ocultar/Mostrar sumario",
            "Oculta/Muestra la barra de sumario", {}, "sumario", &T::actOcultarMostrarSumarioExecute},
        {&T::actAcercaDe, "actAcercaDe", "Acerca de...", "Información sobre la aplicación", {}, "acercade", &T::actAcercaDeExecute},
        {&T::actMinimizar, "actMinimizar", "Ocultar en Barra Notificación",
            "Oculta la aplicación en la barrra de notificación del escritorio", {}, "ocultar", &T::ocultarAplicacion},
        {&T::actSalir, "actSalir", "Salir", "Cierra esta aplicación", {}, "salir", &T::actSalirExecute},
    };
    return d;
}

namespace {

// Tells whether an action may run while a check is in progress, by a linear search of the names
// listed below.
bool permitidaDuranteComprobacion(QLatin1String nombre)
{
    // Seven names. actComprobarEMail is allowed because comprobar itself returns at once during a
    // check; actSalir is allowed because actSalirExecute then only requests the exit. A name must
    // match the table's nombre exactly, or that action is refused during a check.
    static const QLatin1String permitidas[] = {QLatin1String("actCancelarComprobacion"), QLatin1String("actSalir"),
        QLatin1String("actComprobarEMail"), QLatin1String("actOcultarFiltros"), QLatin1String("actOcultarAgrupacion"),
        QLatin1String("actOcultarMostrarSumario"), QLatin1String("actMinimizar")};
    return std::find(std::begin(permitidas), std::end(permitidas), nombre) != std::end(permitidas);
}

// A menu item of its own name that follows an action: caption, hint, shortcut, icon, state.
QAction* espejo(QAction* accion, const QString& nombre, QObject* padre)
{
    // The mirror is owned by padre, so it is deleted with the menu that holds it.
    auto* a = new QAction(padre);
    a->setObjectName(nombre);
    // Copies the original's visible state onto the mirror; it runs once now and again on each
    // change of the original.
    const auto copiar = [a, accion] {
        // The shortcut is shown, not registered again: one key, one action.
        QString texto = accion->text();
        if (!accion->shortcut().isEmpty())
            texto += QLatin1Char('\t') + accion->shortcut().toString(QKeySequence::NativeText);
        a->setText(texto);
        a->setStatusTip(accion->statusTip());
        a->setToolTip(accion->toolTip());
        a->setIcon(accion->icon());
        // Enabled and visible follow the original, so disabling actCancelarComprobacion also greys
        // its tray copy.
        a->setEnabled(accion->isEnabled());
        a->setVisible(accion->isVisible());
    };
    // QAction::changed fires only on later changes, so the present state is copied by hand once.
    copiar();
    // With the mirror as context object, the connection ends when the mirror is destroyed.
    QObject::connect(accion, &QAction::changed, a, copiar);
    // Triggering the mirror triggers the original, so the command runs through the same guard
    // against running during a check.
    QObject::connect(a, &QAction::triggered, accion, &QAction::trigger);
    return a;
}

// A status panel that asks for its width but never forces it: a fixed width tied to the
// window's own width would make the window grow on every resize.
class PanelEstado : public QLabel {
public:
    using QLabel::QLabel;
    // Width asked of the layout; FormResize replaces it from the window width and the database
    // type.
    int ancho = TformMenuPrincipal::anchoInicialPanel;
    // Only the width is chosen here; the height stays the label's own.
    QSize sizeHint() const override { return {ancho, QLabel::sizeHint().height()}; }
    // A zero minimum lets the status bar shrink the panel below ancho when room runs out.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
};

} // namespace

// panelEstado is created as a PanelEstado here; FormResize and anchoPanelEstado static_cast it
// back, which holds only because of this. Every widget and timer gets this window or be as parent,
// so Qt deletes them with the window.
TformMenuPrincipal::TformMenuPrincipal(QWidget* parent)
    : QMainWindow(parent)
    , be(new QStatusBar(this))
    , panelEstado(new PanelEstado(be))
    , panelBD(new QLabel(be))
    , mTemp(new QPlainTextEdit(this))
    , Temporizador(new QTimer(this))
    , TrayIcon1(new TTrayIcon(this))
    , textosPendientes_(new QTimer(this))
    , repintadoVentanaPendiente_(new QTimer(this))
    , repintadoBarraPendiente_(new QTimer(this))
    , pintadoRejillaPendiente_(new QTimer(this))
{
    // One shot per burst: while the timer is active, further texts only replace the stored ones,
    // and aplicarTextos shows the latest when it fires.
    textosPendientes_->setSingleShot(true);
    textosPendientes_->setInterval(intervaloRepintado);
    connect(textosPendientes_, &QTimer::timeout, this, &TformMenuPrincipal::aplicarTextos);
    // The three repaint timers fire once; repintarLimitado and agregarRecibido give each start the
    // time left in the current interval.
    for (QTimer* t : {repintadoVentanaPendiente_, repintadoBarraPendiente_, pintadoRejillaPendiente_})
        t->setSingleShot(true);
    // The deferred window repaint restarts the clock first, so the next direct repaint is measured
    // from this one, and schedules it with update().
    connect(repintadoVentanaPendiente_, &QTimer::timeout, this, [this] {
        ultimoRepintadoVentana_.start();
        update();
    });
    // A held grid is released here, and its updates are turned back on.
    connect(pintadoRejillaPendiente_, &QTimer::timeout, this, &TformMenuPrincipal::soltarRejilla);
    // Same scheme for the status bar: clock restarted, then an asynchronous update().
    connect(repintadoBarraPendiente_, &QTimer::timeout, this, [this] {
        ultimoRepintadoBarra_.start();
        be->update();
    });

    setObjectName(QStringLiteral("formMenuPrincipal"));
    setWindowTitle(nombrePrograma);
    setWindowIcon(icono("velmoran"));
    // Starting size, before any saved geometry is applied.
    resize(782, 487);

    be->setObjectName(QStringLiteral("be"));
    panelEstado->setObjectName(QStringLiteral("panelEstado"));
    panelBD->setObjectName(QStringLiteral("panelBD"));
    // A zero minimum matches PanelEstado's hint, so the first panel never forces the window wider.
    panelEstado->setMinimumWidth(0);
    panelBD->setMinimumWidth(1); // a long description is cut, not a reason to widen the window
    be->addWidget(panelEstado);
    // Stretch 1 gives the database panel whatever width the first panel leaves.
    be->addWidget(panelBD, 1);
    be->setSizeGripEnabled(true);
    setStatusBar(be);

    // Collects the senders of a check; never shown.
    mTemp->setObjectName(QStringLiteral("mTemp"));
    // Hidden for good; remitentes() writes the sender list into it when the list is read.
    mTemp->hide();

    Temporizador->setObjectName(QStringLiteral("Temporizador"));
    // The 20000 ms here only holds until iniciarTemporizador, which sets the interval before each
    // start it makes.
    Temporizador->setInterval(20000);
    connect(Temporizador, &QTimer::timeout, this, &TformMenuPrincipal::TemporizadorTimer);
    // Retry timer for a check deferred by a modal dialog; it is periodic and keeps firing every
    // 500 ms until intentarComprobacionPendiente stops it.
    comprobacionPendiente_ = new QTimer(this);
    comprobacionPendiente_->setObjectName(QStringLiteral("comprobacionPendiente"));
    comprobacionPendiente_->setInterval(500);
    connect(comprobacionPendiente_, &QTimer::timeout, this, &TformMenuPrincipal::intentarComprobacionPendiente);

    // Order matters: the later steps use the act* members made here, crearMenus hands PopupMenu1
    // to the grid made by crearRejilla, and crearBandeja mirrors actions.
    crearAcciones();
    crearRejilla();
    crearMenus();
    crearBarraHerramientas();
    crearBandeja();

    // Registers this window as the main interface, which the destructor undoes.
    establecerInterfazPrincipal(this);
}

TformMenuPrincipal::~TformMenuPrincipal()
{
    // Clears the registration only if it still names this window, so one registered later by
    // another window is left in place.
    if (interfazPrincipal() == this)
        establecerInterfazPrincipal(nullptr);
}

// Creates each action from its table row, with the window as owner, and wires its command through
// the check-in-progress guard.
void TformMenuPrincipal::crearAcciones()
{
    for (const DefinicionAccion& d : definicionesAcciones()) {
        auto* a = new QAction(icono(d.icono), QString::fromUtf8(d.caption), this);
        a->setObjectName(QString::fromUtf8(d.nombre));
        a->setStatusTip(QString::fromUtf8(d.hint));
        a->setToolTip(QString::fromUtf8(d.hint));
        a->setShortcut(d.tecla);
        // An action without a command would do nothing: it is never enabled.
        a->setEnabled(static_cast<bool>(d.comando) && d.inicio == DefinicionAccion::Habilitada);
        // The lambda keeps its own copy of the command and a view of the static name, so it does
        // not depend on the table row.
        if (d.comando)
            connect(a, &QAction::triggered, this, [this, comando = d.comando, nombre = QLatin1String(d.nombre)] {
                // A check lets the window's messages run while it waits on a server: what
                // would use the session or the database in the middle of it waits for its end.
                if (ciclo_.enCurso() && !permitidaDuranteComprobacion(nombre)) {
                    // A refused action gives only an audible beep; nothing is queued for later.
                    QApplication::beep();
                    return;
                }
                // Nothing is thrown through Qt's own calls: what a command does not catch
                // itself reaches the user here.
                try {
                    comando(*this);
                } catch (const std::exception& e) {
                    dialogos().error(mensajeError(e));
                }
            });
        // Stores the new action in the member the row names, through the pointer to member.
        this->*(d.miembro) = a;
        // Added to the window as well, so its shortcut works while the window has focus, whether
        // or not a menu or the toolbar shows it.
        addAction(a);
    }
}

// Reads the members through the table, so the list follows the table's order; it holds one entry
// per row.
QList<QAction*> TformMenuPrincipal::acciones() const
{
    QList<QAction*> r;
    for (const DefinicionAccion& d : definicionesAcciones())
        r << this->*(d.miembro);
    return r;
}

// Linear search by object name; an unknown name throws ErrorPrograma instead of returning null.
QAction* TformMenuPrincipal::accion(const QString& nombre) const
{
    for (const DefinicionAccion& d : definicionesAcciones())
        if (QLatin1String(d.nombre) == nombre)
            return this->*(d.miembro);
    throw ErrorPrograma(QStringLiteral("Acción desconocida: %1").arg(nombre));
}

void TformMenuPrincipal::crearMenus()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);

    // The parent is either the menu bar or a menu; qobject_cast picks the bar, and any other
    // parent is taken as a QMenu. Tooltips are off in menus so hints reach the status bar only.
    const auto menu = [this](QWidget* padre, const QString& nombre, const QString& titulo) {
        auto* m = new QMenu(titulo, padre);
        m->setObjectName(nombre);
        m->setToolTipsVisible(false);
        if (auto* barra = qobject_cast<QMenuBar*>(padre))
            barra->addMenu(m);
        else
            static_cast<QMenu*>(padre)->addMenu(m);
        return m;
    };

    // Each top menu opens with Alt and its own letter.
    QMenu* m = menu(MainMenu1, QStringLiteral("mnuEMail"), QStringLiteral(" &E-Mail "));
    m->addAction(actComprobarEMail);
    m->addSeparator();
    m->addActions({actClasificarSpam, actNoEsSpam, actConfiarEmail});
    m->addSeparator();
    m->addActions({actVisualizarEMail, actEliminarEMail, actPapelera});
    m->addSeparator();
    m->addActions({actEmailHistorico, actEliminarEmailActuales});
    m->addSeparator();
    m->addAction(actSalir);

    m = menu(MainMenu1, QStringLiteral("mnuSucesos"), QStringLiteral(" &Sucesos "));
    m->addActions({actLogHistorico, actEliminarLog});

    m = menu(MainMenu1, QStringLiteral("mnuReglas"), QStringLiteral(" &Reglas "));
    m->addActions({actCuentasConfianza, actCriteriosSpamEditar, actPasarCriteriosSpam});
    m->addSeparator();
    // Created with a menu as parent, so it becomes a sub-menu; actualizarSubmenus later enables or
    // disables it as a whole.
    QMenu* sub = menu(m, QStringLiteral("mnuAplicacionReglas"), QStringLiteral("Aplicación Reglas"));
    sub->addActions({actPasarAplicacionReglasHistorico, actEliminarAplicarReglasActuales});

    m = menu(MainMenu1, QStringLiteral("mnuVisualizar"), QStringLiteral(" &Visualizar "));
    sub = menu(m, QStringLiteral("mnuVisualizarEMails"), QStringLiteral("E-Mails"));
    sub->addActions({actVisualizarHistorico, actVisualizarHistoricoEmail});
    sub = menu(m, QStringLiteral("mnuVisualizarSucesos"), QStringLiteral("Sucesos"));
    sub->addActions({actVisualizarLog, actVisualizarHistoricoLog});
    m->addSeparator();
    m->addActions({actVisualizarCuentas, actVisualizarServidoresPOP});
    m->addSeparator();
    m->addActions({actVisualizarConfianza, actVisualizarAsuntoConfianza, actVisualizarCriteriosSpam});
    m->addSeparator();
    sub = menu(m, QStringLiteral("mnuVisualizarAplicacionReglas"), QStringLiteral("Aplicación de reglas"));
    // The sub-menu's own item is not from the table, so its status tip is set here by hand.
    sub->menuAction()->setStatusTip(QStringLiteral("Visualiza las reglas antispam aplicadas"));
    sub->addActions({actVisualizarAplicacionReglas, actVisualizarAplicacionRHistorico});
    m->addSeparator();
    m->addAction(actNumRegApl);

    m = menu(MainMenu1, QStringLiteral("mnuHerramientas"), QStringLiteral(" &Herramientas "));
    m->addAction(actCalificarEmailManual);
    m->addSeparator();
    m->addActions({actCuentasEmail, actServidoresPOP});
    m->addSeparator();
    m->addAction(actConfiguracion);

    m = menu(MainMenu1, QStringLiteral("mnuAyuda"), QStringLiteral(" &Ayuda "));
    m->addAction(actAcercaDe);

    // Context menu of the grid; it shares the same actions as the E-Mail menu, so their states
    // match everywhere.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addActions({actClasificarSpam, actNoEsSpam, actConfiarEmail});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({actVisualizarEMail, actEliminarEMail});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({actOcultarFiltros, actOcultarAgrupacion, actOcultarMostrarSumario});
    // The filter lets eventFilter catch this menu's status tips, which would not reach the window
    // by themselves.
    PopupMenu1->installEventFilter(this);
    // Handed to the grid, which must exist already, so crearRejilla runs before this method.
    tablaEmailRecibidos->establecerMenuContextual(PopupMenu1);

    // F10 opens the first menu, as on every desktop; the arrow keys go on from there.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    // setActiveAction highlights and opens the first top menu as a mouse click would.
    connect(f10, &QShortcut::activated, this, [this] {
        const QList<QAction*> menus = MainMenu1->actions();
        // Guards a bar with no menus, where first() could not be called.
        if (!menus.isEmpty())
            MainMenu1->setActiveAction(menus.first());
    });

    // A sub-menu whose every item is disabled is disabled itself.
    for (QAction* a : acciones())
        connect(a, &QAction::changed, this, &TformMenuPrincipal::actualizarSubmenus);
    // The actions got their first states before these connections, so one pass is needed now.
    actualizarSubmenus();
}

void TformMenuPrincipal::crearBarraHerramientas()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    // Fixed in place: it cannot be dragged or torn off.
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Blocks the main window's context menu on the bar, the menu that would let the user hide the
    // toolbar.
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar1->addAction(actComprobarEMail);
    ToolBar1->addSeparator();
    ToolBar1->addActions({actClasificarSpam, actClasificarSpamInt});
    ToolBar1->addSeparator();
    ToolBar1->addAction(actConfiarEmail);
    ToolBar1->addSeparator();
    ToolBar1->addActions({actVisualizarEMail, actEliminarEMail});
    ToolBar1->addSeparator();
    ToolBar1->addAction(actCancelarComprobacion);
    ToolBar1->addSeparator();
    ToolBar1->addAction(actMinimizar);
    ToolBar1->addSeparator();
    ToolBar1->addAction(actSalir);
    // Placed in the top area of the main window.
    addToolBar(Qt::TopToolBarArea, ToolBar1);
}

void TformMenuPrincipal::crearRejilla()
{
    // Central widget: the grid with its overlay hint above, and the info strip below.
    auto* centro = new QWidget(this);
    centro->setObjectName(QStringLiteral("centro"));
    auto* capas = new QVBoxLayout(centro);
    capas->setContentsMargins(0, 0, 0, 0);
    capas->setSpacing(0);

    tablaEmailRecibidos = new DataGrid(centro);
    tablaEmailRecibidos->setObjectName(QStringLiteral("tablaEmailRecibidos"));
    tablaEmailRecibidos->establecerTabla(QStringLiteral("recibidos"));
    // Builds a column whose object name is prefixed with "tablaEmailRecibidos": col("Fecha",
    // "FECHA", true) gives name "tablaEmailRecibidosFecha", field FECHA, visible, width 0, no
    // summary, no thousands format.
    const auto col = [](const char* nombre, const char* campo, bool visible, int ancho = 0,
                         TipoSumario sumario = TipoSumario::Ninguno, bool miles = false) {
        ColumnaGrid c;
        c.nombre = QLatin1String("tablaEmailRecibidos") + QLatin1String(nombre);
        c.campo = QLatin1String(campo);
        c.visible = visible;
        c.ancho = ancho;
        c.sumario = sumario;
        c.formatoMiles = miles;
        return c;
    };
    // Shown through cabecerasLegibles rather than as the stored text.
    ColumnaGrid detalle = col("DETALLE", "DETALLE", true, 100);
    detalle.presentar = cabecerasLegibles;
    ColumnaGrid acuse = col("Para", "PARA", false, 170);
    acuse.titulo = QStringLiteral("Acuse de recibo");
    // The list order is the grid's column order; the CONTENIDO, EMAILPARA and score columns follow
    // at the end.
    QList<ColumnaGrid> columnas{
        col("NUMERO", "NUMERO", false, 0, TipoSumario::Cuenta),
        col("Fecha", "FECHA", true),
        col("Desde", "DESDE", true, 170),
        col("Asunto", "ASUNTO", true, 220),
        col("Usuario", "USUARIO", true, 110),
        col("Spam", "SPAM", true, 100),
        col("TipoRegla", "TIPOREGLA", true, 110),
        col("Tamano", "TAMANO", false, 0, TipoSumario::Suma, true),
        // The read-receipt address, empty for most mail; the recipient is EMAILPARA.
        acuse,
        col("DESDENOMBRE", "DESDENOMBRE", true, 150),
        col("Adjunto", "ADJUNTO", false),
        col("Eliminado", "ELIMINADO", true, 100),
        col("IDAuto", "IDAUTO", false, 0, TipoSumario::Cuenta),
        col("ID", "ID", false),
        col("IP", "IP", false),
        col("POP3", "POP3", false),
        col("Contrasena", "CONTRASENA", false),
        col("FECHAELIMINACION", "FECHAELIMINACION", false),
        col("FECHALECTURA", "FECHALECTURA", false),
        col("SERVIDOR", "SERVIDOR", false),
        detalle,
    };
    // Adds CONTENIDO1 to CONTENIDO6, hidden and 100 wide; the same string serves as name suffix
    // and field.
    for (int i = 1; i <= 6; ++i) {
        const QByteArray n = "CONTENIDO" + QByteArray::number(i);
        columnas << col(n.constData(), n.constData(), false, 100);
    }
    columnas << col("EMAILPARA", "EMAILPARA", true, 170);
    // The learned score in percent, for messages from its unsure band up.
    ColumnaGrid puntuacion = col("Puntuacion", "PUNTUACION", true, 80);
    puntuacion.titulo = QStringLiteral("Puntuación");
    // Real type, so the score is handled as a number rather than as text.
    puntuacion.tipo = TipoColumna::Real;
    columnas << puntuacion;
    tablaEmailRecibidos->establecerColumnas(columnas);
    // IDAUTO identifies each row for the grid.
    tablaEmailRecibidos->establecerColumnaClave(QStringLiteral("IDAUTO"));
    // Newest first: the mail a user looks for after a check.
    tablaEmailRecibidos->establecerOrdenInicial(QStringLiteral("FECHA"), Qt::DescendingOrder);
    // The hint lies over the grid, in the same cell, centred.
    auto* sobreRejilla = new QGridLayout;
    sobreRejilla->setContentsMargins(0, 0, 0, 0);
    sobreRejilla->addWidget(tablaEmailRecibidos, 0, 0);
    avisoSinCuentas = new QWidget(centro);
    avisoSinCuentas->setObjectName(QStringLiteral("avisoSinCuentas"));
    auto* capasAviso = new QVBoxLayout(avisoSinCuentas);
    auto* textoAviso = new QLabel(QStringLiteral("Velmoran revisa sus buzones POP3, aparta el spam y le avisa del correo nuevo.\n"
                                                 "Para empezar, añada la cuenta de correo que quiere comprobar."),
        avisoSinCuentas);
    textoAviso->setObjectName(QStringLiteral("lAvisoSinCuentas"));
    textoAviso->setAlignment(Qt::AlignCenter);
    textoAviso->setWordWrap(true);
    // A wrapped label would otherwise narrow to its longest word; 540 pixels keeps the two
    // sentences readable.
    textoAviso->setMinimumWidth(540);
    bAnadirCuenta = new QPushButton(QStringLiteral("Añadir cuenta de correo"), avisoSinCuentas);
    bAnadirCuenta->setObjectName(QStringLiteral("bAnadirCuenta"));
    capasAviso->addWidget(textoAviso);
    capasAviso->addWidget(bAnadirCuenta, 0, Qt::AlignHCenter);
    // Centred alignment keeps the hint at its own size, so it does not cover the whole grid.
    sobreRejilla->addWidget(avisoSinCuentas, 0, 0, Qt::AlignCenter);
    // Hidden until actualizarAvisoSinCuentas finds no active account.
    avisoSinCuentas->hide();
    // During a check the click is ignored silently, without the beep the action guard gives.
    connect(bAnadirCuenta, &QPushButton::clicked, this, [this] {
        if (!ciclo_.enCurso())
            actCuentasEmailNuevaExecute(*this);
    });
    // Stretch 1: the grid takes all the height the info strip leaves.
    capas->addLayout(sobreRejilla, 1);

    auto* franja = new QWidget(centro);
    franja->setObjectName(QStringLiteral("franjaInfo"));
    // A fixed 14 pixels keeps the strip thin whatever the font asks.
    franja->setFixedHeight(14);
    auto* filaFranja = new QHBoxLayout(franja);
    // Room on the right, so the progress bar ends inside the window's edge.
    filaFranja->setContentsMargins(4, 0, 6, 1);
    filaFranja->setSpacing(4);
    lInfoEMail = new QLabel(franja);
    lInfoEMail->setObjectName(QStringLiteral("lInfoEMail"));
    // A one-pixel minimum lets a long text be cut instead of widening the window.
    lInfoEMail->setMinimumWidth(1);
    QFont fuente(QStringLiteral("Arial"));
    fuente.setPointSize(8);
    lInfoEMail->setFont(fuente);
    // The dotted border shows only with focus, and focus is possible only while
    // mostrarCuentasNoLeidas lists failed accounts.
    lInfoEMail->setStyleSheet(QStringLiteral("QLabel { color: #800000; } QLabel:focus { border: 1px dotted #800000; }"));
    // A click shows why accounts could not be read, when some could not.
    lInfoEMail->installEventFilter(this);
    bp = new QProgressBar(franja);
    bp->setObjectName(QStringLiteral("bp"));
    // Fixed width, so showing or hiding the bar never moves the info text's end more than its own
    // width.
    bp->setFixedWidth(197);
    bp->setTextVisible(false);
    // Hidden until mostrarProgreso(true).
    bp->hide();
    filaFranja->addWidget(lInfoEMail, 1);
    filaFranja->addWidget(bp);
    capas->addWidget(franja);
    setCentralWidget(centro);
}

void TformMenuPrincipal::crearBandeja()
{
    // Tray menu; its filter sends item hints to the status panel through eventFilter.
    pMenu = new QMenu(this);
    pMenu->setObjectName(QStringLiteral("pMenu"));
    pMenu->installEventFilter(this);
    // Shown only while the window is in the tray: ocultarAplicacion reveals it and
    // MostrarAplicacion hides it again.
    mnuMostrarAplicacion = new QAction(QStringLiteral("Mostrar aplicación"), pMenu);
    mnuMostrarAplicacion->setObjectName(QStringLiteral("mnuMostrarAplicacion"));
    QFont negrita = mnuMostrarAplicacion->font();
    negrita.setBold(true);
    mnuMostrarAplicacion->setFont(negrita);
    mnuMostrarAplicacion->setVisible(false);
    connect(mnuMostrarAplicacion, &QAction::triggered, this, &TformMenuPrincipal::MostrarAplicacion);
    pMenu->addAction(mnuMostrarAplicacion);
    // The default action is the tray menu's bold first entry.
    pMenu->setDefaultAction(mnuMostrarAplicacion);
    pMenu->addSeparator();
    // Mirrors rather than the actions themselves, so the tray can show the shortcut as text
    // without a second registration.
    pMenu->addAction(espejo(actComprobarEMail, QStringLiteral("Comprobarahora1"), pMenu));
    pMenu->addAction(espejo(actCancelarComprobacion, QStringLiteral("Cancelar1"), pMenu));
    // No command stands behind this item, so it is not offered.
    auto* guardar = pMenu->addAction(QStringLiteral("Guardar configuración"));
    guardar->setObjectName(QStringLiteral("Guardarconfiguracin1"));
    guardar->setEnabled(false);
    pMenu->addSeparator();
    // From the tray, the only way to end the program: it quits as "Salir" does.
    auto* cerrar = pMenu->addAction(QStringLiteral("Cerrar"));
    cerrar->setObjectName(QStringLiteral("Cerrar1"));
    // Runs the same slot as Salir, so during a check it also only cancels and waits.
    connect(cerrar, &QAction::triggered, this, &TformMenuPrincipal::actSalirExecute);

    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    // The tray uses the window's icon, which the constructor set before this method runs.
    TrayIcon1->setIcon(windowIcon());
    TrayIcon1->setPopupMenu(pMenu);
    // A double click and a click on a balloon message both bring the window back.
    TrayIcon1->OnDblClick = [this] { TrayIcon1DblClick(); };
    TrayIcon1->OnMensajeClick = [this] { MostrarAplicacion(); };
}

// Settings come first because FormResize and aplicarProgramacion read configuracion; hiding to the
// tray comes last.
void TformMenuPrincipal::FormCreate()
{
    cargarConfiguracion();
    FormResize();
    // Starts a session with no cancellable check and a cleared cancel flag.
    actCancelarComprobacion->setEnabled(false);
    comprobacionCancelada = false;
    aplicarProgramacion();
    if (configuracion.minimizado)
        ocultarAplicacion();
}

// The first panel asks for the window width minus a margin that depends on the database type: a
// 782-pixel window gives 722 for Paradox and 602 for MySQL. With both flags set MySQL wins, being
// applied last; with neither the width is left as it was.
void TformMenuPrincipal::FormResize()
{
    auto* panel = static_cast<PanelEstado*>(panelEstado);
    if (configuracion.tipoBDParadox)
        panel->ancho = std::max(0, width() - 60);
    if (configuracion.tipoBDMySQL)
        panel->ancho = std::max(0, width() - 180);
    // Tells the layout to ask the panel's sizeHint again.
    panel->updateGeometry();
}

int TformMenuPrincipal::anchoPanelEstado() const
{
    // Valid only because panelEstado was created as a PanelEstado in the constructor.
    return static_cast<const PanelEstado*>(panelEstado)->ancho;
}

void TformMenuPrincipal::resizeEvent(QResizeEvent* e)
{
    // The base class runs first; then both panels are recomputed from the new width.
    QMainWindow::resizeEvent(e);
    FormResize();
    ajustarPanelBD();
}

bool TformMenuPrincipal::event(QEvent* e)
{
    // Hints go to the first panel; the status bar's own message would cover both panels.
    if (e->type() == QEvent::StatusTip) {
        mostrarPista(static_cast<QStatusTipEvent*>(e)->tip());
        // Returning true keeps QMainWindow from also writing the tip into the status bar's message
        // area.
        return true;
    }
    return QMainWindow::event(e);
}

bool TformMenuPrincipal::eventFilter(QObject* o, QEvent* e)
{
    // Pop-up menus belong to no bar, so their hints do not climb up to the window by themselves.
    if (e->type() == QEvent::StatusTip && (o == PopupMenu1 || o == pMenu)) {
        mostrarPista(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    // Acts only while some account failed, and only on the left button.
    if (o == lInfoEMail && e->type() == QEvent::MouseButtonRelease && !cuentasNoLeidas_.isEmpty()
        && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        mostrarMotivosCuentas();
        return true;
    }
    // From the keyboard too: Tab reaches the line while it names failed accounts.
    if (o == lInfoEMail && e->type() == QEvent::KeyPress && !cuentasNoLeidas_.isEmpty()) {
        const int tecla = static_cast<QKeyEvent*>(e)->key();
        // Return, Enter and Space open the same box as a click.
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter || tecla == Qt::Key_Space) {
            mostrarMotivosCuentas();
            return true;
        }
    }
    // Everything else goes on to QMainWindow's own filtering.
    return QMainWindow::eventFilter(o, e);
}

// Panel 0 is the status text; any other number means the database panel.
void TformMenuPrincipal::establecerTextoPanel(int panel, const QString& texto)
{
    if (panel == 0) {
        textoEstado_ = texto;
        // During a check the text waits in textoEstado_; the single-shot timer shows the latest
        // one, so a burst of updates costs one setText.
        if (ciclo_.enCurso()) {
            if (!textosPendientes_->isActive())
                textosPendientes_->start();
            return;
        }
        panelEstado->setText(texto);
        return;
    }
    // The full text becomes the tooltip; ajustarPanelBD then writes a shorter form into the label.
    textoBD_ = texto;
    panelBD->setToolTip(texto);
    ajustarPanelBD();
    // Another database: its accounts decide whether the first-start hint shows.
    QTimer::singleShot(0, this, &TformMenuPrincipal::actualizarAvisoSinCuentas);
}

// Shows the first-start hint only when the query returns a row whose count of accounts with ACTIVA
// = 'S' is 0; no connection, no row or an exception leaves it hidden.
void TformMenuPrincipal::actualizarAvisoSinCuentas()
{
    bool sinCuentas = false;
    try {
        if (md && md->conectado()) {
            QSqlQuery q = md->consultar(QStringLiteral("select count(*) from cuentas where ACTIVA = 'S'"));
            // q.next() must succeed before the value is read; otherwise sinCuentas stays false.
            sinCuentas = q.next() && q.value(0).toInt() == 0;
        }
    } catch (const std::exception&) {
        // No database to ask: the status bar already says so.
    }
    avisoSinCuentas->setVisible(sinCuentas);
}

QString TformMenuPrincipal::textoPanel(int panel) const
{
    // Any panel other than 0 returns the stored database text, not the shortened label text.
    if (panel != 0)
        return textoBD_;
    // A text still on its way to the label is the one that counts.
    return textosPendientes_->isActive() ? textoEstado_ : panelEstado->text();
}

void TformMenuPrincipal::aplicarTextos()
{
    // Stopping the timer first means a direct call leaves no timeout to apply the same texts
    // again.
    textosPendientes_->stop();
    panelEstado->setText(textoEstado_);
    lInfoEMail->setText(textoInfo_);
}

void TformMenuPrincipal::mostrarPista(const QString& pista)
{
    // A hint shows while the pointer is on its item; then the last status text comes back.
    panelEstado->setText(pista.isEmpty() ? textoEstado_ : pista);
}

void TformMenuPrincipal::ajustarPanelBD()
{
    // "kind@where@user" shown as "kind: user en where" (the tip keeps it whole); where the
    // whole text does not fit, the file or host without its folder.
    const QStringList partes = textoBD_.split(QLatin1Char('@'));
    const auto legible = [&](const QString& donde) {
        // Text without any '@' is shown unchanged.
        if (partes.size() < 2)
            return textoBD_;
        const QString usuario = partes.value(2);
        if (donde.isEmpty())
            return partes[0];
        return partes[0] + QStringLiteral(": ") + (usuario.isEmpty() ? donde : usuario + QStringLiteral(" en ") + donde);
    };
    QString texto = legible(partes.value(1));
    const QFontMetrics medida(panelBD->font());
    // The shorter form, with only what follows the last '/', is tried only when the full form is
    // wider than the panel.
    if (medida.horizontalAdvance(texto) > panelBD->width())
        texto = legible(partes.value(1).section(QLatin1Char('/'), -1));
    panelBD->setText(texto);
    // Asks for the text width plus 8 pixels, but never more than 320, so a long location cannot
    // push the window wider.
    panelBD->setMinimumWidth(std::min(medida.horizontalAdvance(texto) + 8, 320));
}

void TformMenuPrincipal::repintarLimitado(QWidget* w, QElapsedTimer& ultimo, QTimer* pendiente)
{
    // A first call, or one at least intervaloRepintado after the last repaint, draws at once with
    // the synchronous repaint(); a pending deferred repaint is then cancelled.
    if (!ultimo.isValid() || ultimo.elapsed() >= intervaloRepintado) {
        pendiente->stop();
        w->repaint();
        ultimo.start();
    } else if (!pendiente->isActive()) {
        // The latest state still reaches the screen, at most one interval late.
        pendiente->start(static_cast<int>(intervaloRepintado - ultimo.elapsed()));
    }
}

void TformMenuPrincipal::repintarBarraEstado()
{
    repintarLimitado(be, ultimoRepintadoBarra_, repintadoBarraPendiente_);
}

// Same deferral as panel 0, on the same timer, so the status text and the info line reach the
// screen together.
void TformMenuPrincipal::establecerInfoEMail(const QString& texto)
{
    textoInfo_ = texto;
    if (ciclo_.enCurso()) {
        if (!textosPendientes_->isActive())
            textosPendientes_->start();
        return;
    }
    lInfoEMail->setText(texto);
}

void TformMenuPrincipal::mostrarProgreso(bool visible)
{
    bp->setVisible(visible);
}

void TformMenuPrincipal::establecerRangoProgreso(int minimo, int maximo)
{
    bp->setRange(minimo, maximo);
}

void TformMenuPrincipal::establecerPosicionProgreso(int posicion)
{
    bp->setValue(posicion);
}

// Lets queued events run, action triggers included; the guard in crearAcciones exists for exactly
// these triggers.
void TformMenuPrincipal::procesarMensajes()
{
    QCoreApplication::processEvents();
}

// Unlike crearAcciones this ignores inicio, so actions that start disabled can be enabled later;
// rows without a command still stay disabled. An unknown name throws ErrorPrograma.
void TformMenuPrincipal::habilitarAccion(const QString& nombre, bool habilitada)
{
    for (const DefinicionAccion& d : definicionesAcciones())
        if (QLatin1String(d.nombre) == nombre) {
            // An action with no command behind it is never offered.
            (this->*(d.miembro))->setEnabled(habilitada && static_cast<bool>(d.comando));
            return;
        }
    throw ErrorPrograma(QStringLiteral("Acción desconocida: %1").arg(nombre));
}

void TformMenuPrincipal::limpiarRemitentes()
{
    // Both the list and the hidden memo start empty for a new check.
    remitentes_.clear();
    mTemp->clear();
}

void TformMenuPrincipal::agregarRemitente(const QString& remitente)
{
    // The hidden memo would lay its text out again for every sender of a check: it is
    // filled when the list is read.
    remitentes_ << remitente;
}

QStringList TformMenuPrincipal::remitentes() const
{
    // A const method may still write the memo, through its pointer; the memo is refreshed on every
    // read.
    mTemp->setPlainText(remitentes_.join(QLatin1Char('\n')));
    return remitentes_;
}

void TformMenuPrincipal::repintarVentana()
{
    repintarLimitado(this, ultimoRepintadoVentana_, repintadoVentanaPendiente_);
}

void TformMenuPrincipal::detenerTemporizador()
{
    Temporizador->stop();
}

void TformMenuPrincipal::iniciarTemporizador()
{
    // Always with the interval the settings give now, never a leftover one.
    const int intervalo = configuracion.comprobarAlInicio ? intervaloTemporizador(configuracion.intervaloMinutos) : 0;
    // A non-positive interval, including the 0 used when comprobarAlInicio is off, leaves the
    // timer stopped.
    if (intervalo <= 0) {
        Temporizador->stop();
        return;
    }
    Temporizador->setInterval(intervalo);
    Temporizador->start();
}

void TformMenuPrincipal::aplicarProgramacion()
{
    // An open notice keeps the timer stopped; closing it starts the timer with these values.
    if (Tag != 0) {
        Temporizador->stop();
        return;
    }
    iniciarTemporizador();
}

void TformMenuPrincipal::restaurarVentana()
{
    // A window hidden in the tray stays hidden; a minimised or maximised one comes back to normal.
    if (isVisible())
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

void TformMenuPrincipal::soltarRejilla()
{
    // Stopping the pending timer lets a direct call replace the deferred release.
    pintadoRejillaPendiente_->stop();
    tablaEmailRecibidos->retener(false);
    // Turning updates back on makes Qt draw the rows added while the grid was held.
    if (!tablaEmailRecibidos->updatesEnabled())
        tablaEmailRecibidos->setUpdatesEnabled(true); // draws what was held back
    // The release counts as a paint, so agregarRecibido measures its next interval from here.
    ultimoPintadoRejilla_.start();
}

void TformMenuPrincipal::recargarRecibidos()
{
    // Released first, so a reload never leaves the grid held with updates off.
    soltarRejilla();
    if (!md || !md->conectado()) {
        // Without a connection the grid is emptied instead of keeping rows from an earlier
        // database.
        tablaEmailRecibidos->vaciar();
        return;
    }
    QSqlQuery q = consultarRecibidosDelEquipo();
    tablaEmailRecibidos->cargar(q);
}

void TformMenuPrincipal::agregarRecibido(const QVariantMap& fila)
{
    // A row within intervaloRepintado of the last paint holds the grid, with updates off, and arms
    // the release for the time left. Rows added while held match neither branch, and soltarRejilla
    // draws them all at once.
    if (ultimoPintadoRejilla_.isValid() && ultimoPintadoRejilla_.elapsed() < intervaloRepintado
        && tablaEmailRecibidos->updatesEnabled()) {
        tablaEmailRecibidos->setUpdatesEnabled(false);
        tablaEmailRecibidos->retener(true);
        pintadoRejillaPendiente_->start(static_cast<int>(intervaloRepintado - ultimoPintadoRejilla_.elapsed()));
    } else if (tablaEmailRecibidos->updatesEnabled()) {
        ultimoPintadoRejilla_.start();
    }
    tablaEmailRecibidos->agregarFila(fila);
}

void TformMenuPrincipal::ocultarAplicacion()
{
    if (!TTrayIcon::bandejaDisponible()) {
        // No notification area to come back from: the only window just goes down to the task bar.
        if (isVisible())
            showMinimized();
        else
            setWindowState(windowState() | Qt::WindowMinimized);
        return;
    }
    // The Minimise action and the tray's "show" item swap visibility; MostrarAplicacion swaps them
    // back.
    actMinimizar->setVisible(false);
    mnuMostrarAplicacion->setVisible(true);
    hide();
    mostrarAlIniciar_ = false;
    // Counters of unseen mail and failed accounts start over, and the tray hint is cleared with
    // them.
    nuevosSinVer_ = 0;
    resumenNoLeidas_.clear();
    TrayIcon1->setHint(QString());
    TrayIcon1->setVisible(true);
    // A refused icon must not leave the program with no way back.
    if (!TrayIcon1->Visible())
        MostrarAplicacion();
}

void TformMenuPrincipal::MostrarAplicacion()
{
    show();
    // Full screen is cleared here as well, so the window always returns in its normal state.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    mostrarAlIniciar_ = true;
    actMinimizar->setVisible(true);
    mnuMostrarAplicacion->setVisible(false);
    TrayIcon1->setVisible(false);
    // The window shows the mail now: nothing is left unseen.
    nuevosSinVer_ = 0;
    actualizarPistaBandeja();
}

void TformMenuPrincipal::TrayIcon1DblClick()
{
    MostrarAplicacion();
}

void TformMenuPrincipal::actComprobarEMailExecute()
{
    comprobar(true);
}

// Order: refuse a second check, take the lock, check the database files, register the notice,
// clear the failed list, run, then show results and carry out any quit or close requested
// meanwhile.
void TformMenuPrincipal::comprobar(bool pedidaPorUsuario)
{
    if (ciclo_.enCurso())
        return;
    // A check run by the command line on this database: this one does not wait for it.
    BloqueoComprobacion bloqueo;
    if (!bloqueo.adquirido()) {
        // An empty lock error falls back to textoComprobacionEnCurso.
        const QString texto = bloqueo.error().isEmpty() ? textoComprobacionEnCurso : bloqueo.error();
        establecerTextoPanel(0, texto);
        // Only a check the user asked for opens a box; a timer tick only writes the status text,
        // so an unattended window is not blocked.
        if (pedidaPorUsuario)
            dialogos().aviso(texto);
        return;
    }
    // The database's own files must still be the ones this connection writes.
    if (md) {
        const QString perdida = md->comprobarFicherosSQLite();
        if (!perdida.isEmpty()) {
            establecerTextoPanel(0, perdida);
            if (pedidaPorUsuario)
                dialogos().error(perdida);
            return;
        }
    }
    try {
        // A failure here is only reported on the status panel; the check still goes ahead.
        bloqueo.registrarAviso();
    } catch (const std::exception& e) {
        establecerTextoPanel(0, mensajeError(e));
    }
    // Each check starts with an empty list, so the results describe this check alone.
    cuentasNoLeidas_.clear();
    // A tick or Ctrl+M that reaches the window inside a running check is ignored there.
    if (!ciclo_.actComprobarEMailExecute(pedidaPorUsuario))
        return;
    // Shows at once any text held back during the check.
    aplicarTextos();
    mostrarCuentasNoLeidas();
    // std::exchange resets the request before acting, so actSalirExecute and close() find no
    // leftover request. Salir wins over Cerrar because closeEvent only records Cerrar when nothing
    // is pending.
    const AlTerminar pendiente = std::exchange(alTerminar_, AlTerminar::Nada);
    if (pendiente == AlTerminar::Salir)
        actSalirExecute();
    else if (pendiente == AlTerminar::Cerrar)
        close();
}

void TformMenuPrincipal::actSalirExecute()
{
    // During a check, quitting is a request: the cancel flag is raised and comprobar calls this
    // again once the check returns.
    if (ciclo_.enCurso()) {
        comprobacionCancelada = true;
        alTerminar_ = AlTerminar::Salir;
        return;
    }
    // The database is closed before close(), and only when md is set.
    if (md)
        md->cerrar();
    close();
}

void TformMenuPrincipal::actCancelarComprobacionExecute()
{
    // Only raises the flag; the running check is left to notice it, since nothing here stops it
    // directly.
    comprobacionCancelada = true;
}

void TformMenuPrincipal::actAcercaDeExecute()
{
    // The dialog lives on the stack for the length of ejecutarDialogo.
    TformAcercaDe f(this);
    ejecutarDialogo(f);
}

void TformMenuPrincipal::actOcultarFiltrosExecute()
{
    // Toggles: each call flips the grid's current setting.
    tablaEmailRecibidos->establecerFiltrosVisibles(!tablaEmailRecibidos->filtrosVisibles());
}

void TformMenuPrincipal::actOcultarAgrupacionExecute()
{
    tablaEmailRecibidos->establecerPanelAgrupacionVisible(!tablaEmailRecibidos->panelAgrupacionVisible());
}

void TformMenuPrincipal::actOcultarMostrarSumarioExecute()
{
    tablaEmailRecibidos->establecerSumarioVisible(!tablaEmailRecibidos->sumarioVisible());
}

void TformMenuPrincipal::TemporizadorTimer()
{
    // With a modal dialog open the check waits; the retry timer starts only if not already
    // running, so repeated ticks do not restart its count.
    if (QApplication::activeModalWidget()) {
        if (!comprobacionPendiente_->isActive()) {
            establecerTextoPanel(0, QStringLiteral("Comprobación pendiente"));
            comprobacionPendiente_->start();
        }
        return;
    }
    // comprobar may still refuse, for instance when another check is running.
    comprobar(false);
}

void TformMenuPrincipal::intentarComprobacionPendiente()
{
    // Stays armed while a modal dialog remains; the first tick without one stops the retries and
    // checks once.
    if (QApplication::activeModalWidget())
        return;
    comprobacionPendiente_->stop();
    comprobar(false);
}

void TformMenuPrincipal::closeEvent(QCloseEvent* e)
{
    if (ciclo_.enCurso()) {
        // Nothing half-written: the check stops before its next message, then the window closes.
        comprobacionCancelada = true;
        // A pending Salir request is not downgraded to a plain close.
        if (alTerminar_ == AlTerminar::Nada)
            alTerminar_ = AlTerminar::Cerrar;
        // The close is refused for now; comprobar calls close() after the check returns.
        e->ignore();
        return;
    }
    if (IdPOP31.conectado())
        IdPOP31.desconectar();
    // Geometry is saved before the base class handles the event, while the window and grid still
    // have their sizes.
    guardarGeometria();
    QMainWindow::closeEvent(e);
    // ventanaCerrada is emitted only when the close was accepted.
    if (e->isAccepted())
        Q_EMIT ventanaCerrada();
}

void TformMenuPrincipal::mostrarAviso(int numeroEmails)
{
    ::mostrarAviso(*this, this, numeroEmails);
}

void TformMenuPrincipal::reproducirSonidoAviso()
{
    ::reproducirSonidoAviso();
}

void TformMenuPrincipal::ocuparCursor()
{
    // Override cursors stack: each call pushes a wait cursor.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void TformMenuPrincipal::liberarCursor()
{
    // Pops one level, and only when there is one to pop.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void TformMenuPrincipal::cursorNormal()
{
    // Pops every level, whatever number of ocuparCursor calls were left unbalanced.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void TformMenuPrincipal::actualizarSubmenus()
{
    // findChildren searches recursively under the menu bar; top menus, whose parent is the bar,
    // are skipped, so only sub-menus are switched. PopupMenu1 and pMenu are not children of the
    // bar and are not searched.
    for (QMenu* m : MainMenu1->findChildren<QMenu*>()) {
        if (qobject_cast<QMenuBar*>(m->parentWidget()))
            continue;
        const QList<QAction*> items = m->actions();
        // Separators do not count: a sub-menu stays enabled while at least one real item is
        // enabled.
        m->menuAction()->setEnabled(std::any_of(items.begin(), items.end(),
            [](const QAction* a) { return !a->isSeparator() && a->isEnabled(); }));
    }
}

bool TformMenuPrincipal::restaurarGeometria()
{
    const DocumentoIni ini = DocumentoIni::abrirAjustes();
    const QString texto = ini.valor(Clave::geometriaVentana).value_or(QString());
    const QString columnas = ini.valor(Clave::columnasVentana).value_or(QString());
    // Columns are restored even when the window geometry is missing or rejected.
    if (!columnas.isEmpty())
        tablaEmailRecibidos->vista()->header()->restoreState(QByteArray::fromBase64(columnas.toLatin1()));
    // Returns false for an empty value or one restoreGeometry refuses; the window then keeps its
    // current size and place.
    if (texto.isEmpty() || !restoreGeometry(QByteArray::fromBase64(texto.toLatin1())))
        return false;
    // A screen that has gone since: the window comes back whole on the one there is.
    const QRect pantalla = QGuiApplication::primaryScreen()->availableGeometry();
    // Only the primary screen is checked: a window that does not touch it is shrunk to fit and
    // moved to its top-left corner.
    if (!pantalla.intersects(frameGeometry())) {
        resize(size().boundedTo(pantalla.size()));
        move(pantalla.topLeft());
    }
    return true;
}

void TformMenuPrincipal::guardarGeometria()
{
    try {
        DocumentoIni ini = DocumentoIni::abrirAjustes();
        // Both states are binary, stored as base64 text in the settings file.
        ini.poner(Clave::geometriaVentana, QString::fromLatin1(saveGeometry().toBase64()));
        ini.poner(Clave::columnasVentana, QString::fromLatin1(tablaEmailRecibidos->vista()->header()->saveState().toBase64()));
        // Only ErrorFicheroIni is caught here; any other exception leaves the method.
        ini.guardar();
    } catch (const ErrorFicheroIni& e) {
        // Only the window's place is lost; the program closes as asked.
        qWarning("%s", qPrintable(e.mensaje()));
    }
}

void TformMenuPrincipal::cuentaTerminada(const ResultadoCuenta& resultado)
{
    // Only failures are kept; comprobar clears the list before each check.
    if (!resultado.leida)
        cuentasNoLeidas_ << resultado;
}

void TformMenuPrincipal::mostrarCuentasNoLeidas()
{
    // Where the user looks, without a box that would stop a timer check: the info line,
    // its tooltip with each account and reason, and the tray icon's tooltip.
    if (cuentasNoLeidas_.isEmpty()) {
        lInfoEMail->setToolTip(QString());
        lInfoEMail->unsetCursor();
        // Without failures the line takes no focus, so Tab passes it by.
        lInfoEMail->setFocusPolicy(Qt::NoFocus);
        resumenNoLeidas_.clear();
        actualizarPistaBandeja();
        return;
    }
    // One account gives "1 cuenta no se ha podido leer"; three give "3 cuentas no se han podido
    // leer".
    const QString resumen = cuentasNoLeidas_.size() == 1
        ? QStringLiteral("1 cuenta no se ha podido leer")
        : QStringLiteral("%1 cuentas no se han podido leer").arg(cuentasNoLeidas_.size());
    QStringList motivos;
    // One line per account, as "user en server: reason".
    for (const ResultadoCuenta& r : cuentasNoLeidas_)
        motivos << QStringLiteral("%1 en %2: %3").arg(r.usuario, r.servidor, r.motivo);
    // The summary is appended after two spaces, a bar and two spaces when the info line already
    // has text.
    establecerInfoEMail(textoInfo_.isEmpty() ? resumen : textoInfo_ + QStringLiteral("  |  ") + resumen);
    lInfoEMail->setToolTip(motivos.join(QLatin1Char('\n')) + QStringLiteral("\n(Pulse, o Intro con el foco aquí, para verlo en una ventana)"));
    lInfoEMail->setCursor(Qt::PointingHandCursor);
    // StrongFocus lets Tab and a click give the line focus, which eventFilter's keyboard branch
    // needs.
    lInfoEMail->setFocusPolicy(Qt::StrongFocus);
    resumenNoLeidas_ = resumen;
    actualizarPistaBandeja();
}

void TformMenuPrincipal::mostrarMotivosCuentas()
{
    if (cuentasNoLeidas_.isEmpty())
        return;
    // The heading agrees in number with the list, and an empty string leaves a blank line before
    // the accounts.
    QStringList lineas{cuentasNoLeidas_.size() == 1 ? QStringLiteral("No se ha podido leer esta cuenta:")
                                                    : QStringLiteral("No se han podido leer estas cuentas:"),
        QString()};
    for (const ResultadoCuenta& r : std::as_const(cuentasNoLeidas_))
        lineas << QStringLiteral("%1 en %2: %3").arg(r.usuario, r.servidor, r.motivo);
    dialogos().aviso(lineas.join(QLatin1Char('\n')));
}

void TformMenuPrincipal::avisarMensajesNuevos(const QList<MensajeNuevo>& nuevos)
{
    // With the window on screen the grid and the notice window show the mail already.
    if (nuevos.isEmpty() || !TrayIcon1->Visible())
        return;
    // Adds to the count of unseen mail, which MostrarAplicacion and ocultarAplicacion reset.
    nuevosSinVer_ += static_cast<int>(nuevos.size());
    TrayIcon1->mostrarMensaje(tituloAvisoNuevos(static_cast<int>(nuevos.size())), textoAvisoNuevos(nuevos));
    actualizarPistaBandeja();
}

void TformMenuPrincipal::actualizarPistaBandeja()
{
    // Joins the unseen-mail title and the failed-account summary: two new messages and one failed
    // account give both parts separated by " | "; with neither the hint is empty.
    QStringList partes;
    if (nuevosSinVer_ > 0)
        partes << tituloAvisoNuevos(nuevosSinVer_);
    if (!resumenNoLeidas_.isEmpty())
        partes << resumenNoLeidas_;
    TrayIcon1->setHint(partes.join(QStringLiteral(" | ")));
}

QList<ResultadoCuenta> TformMenuPrincipal::cuentasNoLeidas() const
{
    return cuentasNoLeidas_;
}
