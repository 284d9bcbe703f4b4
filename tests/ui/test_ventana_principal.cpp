// The main window as a user meets it: actions, menus, keys, status hints, the grid and its switches.
#include "ui/principal/TformMenuPrincipal.h"

#include "check/ClientePOP3.h"
#include "support/ventanas/DialogosGuionVentanas.h"
#include "support/ventanas/HijoVentana.h"
#include "support/EntornoPrueba.h"
#include "support/PuertoCerrado.h"
#include "support/ServidorPOP3Guion.h"
#include "ui/rejilla/DataGrid.h"
#include "ui/Recibidos.h"
#include "ui/principal/TTrayIcon.h"
#include "ui/principal/TformAcercaDe.h"
#include "core/Rutas.h"
#include "ui/registros/EnlaceDatos.h"
#include "db/ConjuntoDatos.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

// Takes the addresses the program asks the desktop to open.
class ReceptorDirecciones : public QObject {
    Q_OBJECT
public:
    // The URLs received, in the order the program asked the desktop to open them.
    QStringList abiertas;
public Q_SLOTS:
    // A slot, because QDesktopServices::setUrlHandler calls its handler by method name.
    void abrir(const QUrl& u) { abiertas << u.toString(); }
};

namespace {

// What a menu or tool bar holds: action names, "-" for separators, "Title>(...)" for sub-menus.
QStringList contenido(const QList<QAction*>& acciones)
{
    // Flattens a menu or tool bar into text. For example, a sub-menu captioned " &Sucesos " with
    // two actions becomes " &Sucesos >(actLogHistorico actEliminarLog)": the caption keeps its own
    // spaces and the items are joined by single spaces, nesting as deep as the menus go.
    QStringList r;
    for (QAction* a : acciones) {
        // Separators are tested first because they have neither a sub-menu nor a useful object
        // name.
        if (a->isSeparator())
            r << QStringLiteral("-");
        else if (a->menu())
            r << a->text() + QStringLiteral(">(") + contenido(a->menu()->actions()).join(QLatin1Char(' ')) +
                    QLatin1Char(')');
        else
            r << a->objectName();
    }
    return r;
}

// Members are built in declaration order, so the window already exists before SetUp opens the
// database. They are destroyed in reverse: the window first, then the database, then the test
// folder that holds its file.
class VentanaPrincipal : public ::testing::Test {
protected:
    void SetUp() override
    {
        datos.abrirSQLite(carpeta.ruta(QStringLiteral("velmoran.db")));
        // md points at this test's database for the length of the test and is cleared in TearDown,
        // before datos itself is destroyed.
        md = &datos;
    }
    void TearDown() override { md = nullptr; }

    DataGrid* rejilla() const { return hijo<DataGrid>(ventana, "tablaEmailRecibidos"); }
    // Returns nullptr for a name the window does not have, as findChild does.
    QAction* accion(const char* nombre) const { return ventana.findChild<QAction*>(QLatin1String(nombre)); }
    // Rows written to the table are not seen by the grid until recargarRecibidos reloads it, so
    // the two calls always go together here.
    void conFilas()
    {
        llenarRecibidos(datos);
        ventana.recargarRecibidos();
    }

    CarpetaPrueba carpeta;
    DialogosGuionVentanas guion;
    Tmd datos;
    TformMenuPrincipal ventana;
};

// Checks every one of the window's 40 actions against one table: its position in acciones(),
// caption, status hint, shortcut, icon, and whether it starts enabled.
TEST_F(VentanaPrincipal, LasTreintaYOchoAcciones)
{
    // An empty tecla means no shortcut: QKeySequence::fromString of an empty string gives an empty
    // sequence, which is what an action without a shortcut reports.
    const struct {
        const char* nombre;
        const char* caption;
        const char* hint;
        const char* tecla;
    } tabla[] = {
        {"actComprobarEMail", "Leer Todos", "Lee los EMails de todas las cuentas", "Ctrl+M"},
        {"actCancelarComprobacion", "Cancelar", "Cancela la comprobación actual de E-Mail", ""},
        {"actClasificarSpam", "Es &Spam", "Clasifica el E-Mail actual como Spam", "F3"},
        {"actClasificarSpamInt", "Clasificar interactivo", "Muestra la ventana de clasificación de email para modificar", ""},
        {"actConfiarEmail", "Confiar",
            "Agrega el e-mail actual a las cuentas de confianza (no se tendrán en cuenta para la comprobación de Spam)", "F4"},
        {"actNoEsSpam", "No es Spam", "Enseña a la puntuación que los E-Mail seleccionados no son Spam", ""},
        {"actEliminarEMail", "Eliminar", "Elimina el E-Mail seleccionado", "F11"},
        {"actPapelera", "Papelera", "Muestra las copias de los E-Mail eliminados del servidor", ""},
        {"actCalificarEmailManual", "Calificar email manual", "Muestra la ventana de calificación de email", ""},
        {"actVisualizarEMail", "&Visualizar", "Visualiza el contenido del E-Mail actual", "F2"},
        {"actVisualizarHistorico", "Actuales", "Muestra todos los emails actuales", ""},
        {"actVisualizarHistoricoEmail", "Histórico", "Visualiza todos los emails guardados en el histórico", ""},
        {"actVisualizarLog", "Actuales", "Muestra todos los sucesos que han ocurrido en la aplicación actualmente", ""},
        {"actVisualizarHistoricoLog", "Histórico", "Visualiza todos los sucesos que han ocurrido en la aplicación", ""},
        {"actVisualizarCuentas", "Cuentas", "Cuentas de email que se comprobarán", ""},
        {"actVisualizarServidoresPOP", "Servidores POP", "Muestra los servidores POP3 utilizados por las cuentas", ""},
        {"actVisualizarConfianza", "Cuentas de confianza", "Cuentas de email de confianza", ""},
        {"actVisualizarAsuntoConfianza", "Asuntos confianza", "Asuntos de confianza", ""},
        {"actVisualizarCriteriosSpam", "Criterios de spam", "Visualizar criterios de Spam (reglas)", ""},
        {"actVisualizarAplicacionReglas", "Actuales", "Visualiza las reglas antispam aplicadas", ""},
        {"actVisualizarAplicacionRHistorico", "Histórico", "Muestra todas las reglas aplicadas (histórico)", ""},
        {"actNumRegApl", "Nº aplicación reglas", "Número de veces que se han aplicado las reglas", ""},
        {"actEmailHistorico", "Pasar emails al histórico", "Pasa todos los emails actuales al histórico de emails", ""},
        {"actEliminarEmailActuales", "Eliminar emails actuales", "Elimina los emails actuales (no pasados al histórico)", ""},
        {"actLogHistorico", "Pasar al histórico", "Pasa todos los sucesos al histórico de sucesos", ""},
        {"actEliminarLog", "Eliminar sucesos actuales", "Elimina todos los sucesos actuales (no los históricos)", ""},
        {"actPasarAplicacionReglasHistorico", "Pasar a histórico", "Pasa \"Aplicación reglas\" actuales a histórico", ""},
        {"actEliminarAplicarReglasActuales", "Eliminar actuales",
            "Elimina las reglas aplicadas actualmente (no pasadas al histórico)", ""},
        {"actPasarCriteriosSpam", "Pasar criterios histórico",
            "Pasa los criterios no utilizados al histórico de criterios de spam", ""},
        {"actCuentasEmail", "Cuentas de email", "Cuentas de email a comprobar", ""},
        {"actCuentasConfianza", "Cuentas de confianza", "Modificar/Eliminar/Añadir cuentas de confianza", ""},
        {"actServidoresPOP", "Servidores POP3", "Modificar/Eliminar/Añadir servidores POP3", ""},
        {"actCriteriosSpamEditar", "Criterios de spam", "Editar criterios de spam", ""},
        {"actConfiguracion", "Configuración", "Opciones de configuración", ""},
        {"actOcultarFiltros", "Ocultar/Mostrar filtros", "Oculta la opción de filtrado en las columnas", ""},
        {"actOcultarAgrupacion", "Ocultar/Mostrar agrupación", "Muestra/Oculta el panel de agrupación", ""},
        {"actOcultarMostrarSumario", "Ocultar/Mostrar sumario", "Oculta/Muestra la barra de sumario", ""},
        {"actAcercaDe", "Acerca de...", "Información sobre la aplicación", ""},
        {"actMinimizar", "Ocultar en Barra Notificación", "Oculta la aplicación en la barrra de notificación del escritorio", ""},
        {"actSalir", "Salir", "Cierra esta aplicación", ""},
    };
    // The commands built so far; every other one waits, disabled, for its own code.
    const QStringList hechas{QStringLiteral("actComprobarEMail"), QStringLiteral("actClasificarSpam"),
        QStringLiteral("actClasificarSpamInt"), QStringLiteral("actConfiarEmail"), QStringLiteral("actNoEsSpam"), QStringLiteral("actEliminarEMail"), QStringLiteral("actPapelera"),
        QStringLiteral("actCalificarEmailManual"), QStringLiteral("actOcultarFiltros"), QStringLiteral("actOcultarAgrupacion"),
        QStringLiteral("actOcultarMostrarSumario"), QStringLiteral("actAcercaDe"), QStringLiteral("actMinimizar"),
        QStringLiteral("actSalir"), QStringLiteral("actEmailHistorico"), QStringLiteral("actEliminarEmailActuales"),
        QStringLiteral("actLogHistorico"), QStringLiteral("actEliminarLog"), QStringLiteral("actPasarAplicacionReglasHistorico"),
        QStringLiteral("actEliminarAplicarReglasActuales"), QStringLiteral("actPasarCriteriosSpam"),
        QStringLiteral("actConfiguracion")};
    // These actions open record dialogs or table views. Together with hechas they are exactly the
    // actions that start enabled; every other action starts disabled.
    const QStringList registrosYTablas{QStringLiteral("actCuentasEmail"), QStringLiteral("actCuentasConfianza"),
        QStringLiteral("actServidoresPOP"), QStringLiteral("actCriteriosSpamEditar"), QStringLiteral("actVisualizarHistorico"),
        QStringLiteral("actVisualizarHistoricoEmail"), QStringLiteral("actVisualizarLog"),
        QStringLiteral("actVisualizarHistoricoLog"), QStringLiteral("actVisualizarCuentas"),
        QStringLiteral("actVisualizarServidoresPOP"), QStringLiteral("actVisualizarConfianza"),
        QStringLiteral("actVisualizarAsuntoConfianza"), QStringLiteral("actVisualizarCriteriosSpam"),
        QStringLiteral("actVisualizarAplicacionReglas"), QStringLiteral("actVisualizarAplicacionRHistorico"),
        QStringLiteral("actNumRegApl")};

    const QList<QAction*> acciones = ventana.acciones();
    // Both sides hold 40 entries, so index i of the table and of acciones() names the same action,
    // and the order is checked as well.
    ASSERT_EQ(acciones.size(), 40);
    ASSERT_EQ(std::size(tabla), 40u);
    for (size_t i = 0; i < std::size(tabla); ++i) {
        const auto& t = tabla[i];
        QAction* a = accion(t.nombre);
        ASSERT_NE(a, nullptr) << t.nombre;
        // acciones() must list the actions in the table's order.
        EXPECT_EQ(acciones[static_cast<int>(i)], a) << t.nombre;
        EXPECT_EQ(a->text(), QString::fromUtf8(t.caption)) << t.nombre;
        EXPECT_EQ(a->statusTip(), QString::fromUtf8(t.hint)) << t.nombre;
        EXPECT_EQ(a->shortcut(), QKeySequence::fromString(QString::fromUtf8(t.tecla))) << t.nombre;
        // Every action has an icon, whether or not it has a shortcut.
        EXPECT_FALSE(a->icon().isNull()) << t.nombre;
        // An action in neither list, such as actCancelarComprobacion, must start disabled.
        EXPECT_EQ(a->isEnabled(), hechas.contains(a->objectName()) || registrosYTablas.contains(a->objectName()))
            << t.nombre;
    }
}

TEST_F(VentanaPrincipal, MenuPrincipalMenuDeLaRejillaYBarraDeHerramientas)
{
    auto* barra = ventana.findChild<QMenuBar*>(QStringLiteral("MainMenu1"));
    ASSERT_NE(barra, nullptr);
    // The menu bar, the grid's pop-up and the tool bar are each compared as flattened text, so an
    // item added, dropped or moved, separators included, changes the string. Top captions carry a
    // space on each side, which is why each entry reads " &Name >(".
    EXPECT_EQ(contenido(barra->actions()),
        (QStringList{
            QStringLiteral(" &E-Mail >(actComprobarEMail - actClasificarSpam actNoEsSpam actConfiarEmail - actVisualizarEMail "
                           "actEliminarEMail actPapelera - actEmailHistorico actEliminarEmailActuales - actSalir)"),
            QStringLiteral(" &Sucesos >(actLogHistorico actEliminarLog)"),
            QStringLiteral(" &Reglas >(actCuentasConfianza actCriteriosSpamEditar actPasarCriteriosSpam - "
                           "Aplicación Reglas>(actPasarAplicacionReglasHistorico actEliminarAplicarReglasActuales))"),
            QStringLiteral(" &Visualizar >(E-Mails>(actVisualizarHistorico actVisualizarHistoricoEmail) "
                           "Sucesos>(actVisualizarLog actVisualizarHistoricoLog) - actVisualizarCuentas "
                           "actVisualizarServidoresPOP - actVisualizarConfianza actVisualizarAsuntoConfianza "
                           "actVisualizarCriteriosSpam - Aplicación de reglas>(actVisualizarAplicacionReglas "
                           "actVisualizarAplicacionRHistorico) - actNumRegApl)"),
            QStringLiteral(" &Herramientas >(actCalificarEmailManual - actCuentasEmail actServidoresPOP - actConfiguracion)"),
            QStringLiteral(" &Ayuda >(actAcercaDe)"),
        }));
    // Alt and a letter opens each top menu: one letter each, the caption's text unchanged.
    QSet<QChar> letras;
    // Each top caption needs an ampersand, and the letter after it may appear only once across the
    // bar, compared in upper case. Qt must also read that letter as Alt plus the letter; for
    // example, " &Reglas " gives R and Alt+R.
    for (QAction* a : barra->actions()) {
        const QString texto = a->text();
        // indexOf gives -1 when there is no ampersand; the assert stops the test before y + 1
        // would silently read the first character instead.
        const qsizetype y = texto.indexOf(QLatin1Char('&'));
        ASSERT_GE(y, 0) << texto.toStdString();
        EXPECT_FALSE(letras.contains(texto.at(y + 1).toUpper())) << texto.toStdString();
        letras.insert(texto.at(y + 1).toUpper());
        EXPECT_EQ(QKeySequence::mnemonic(texto), QKeySequence(Qt::ALT | texto.at(y + 1).toUpper().unicode()));
    }
    auto* sub = ventana.findChild<QMenu*>(QStringLiteral("mnuVisualizarAplicacionReglas"));
    ASSERT_NE(sub, nullptr);
    // The sub-menu's own entry carries the same hint as actVisualizarAplicacionReglas, so pointing
    // at the sub-menu title still shows an explanation.
    EXPECT_EQ(sub->menuAction()->statusTip(), QStringLiteral("Visualiza las reglas antispam aplicadas"));

    auto* emergente = ventana.findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    ASSERT_NE(emergente, nullptr);
    // The grid's pop-up holds the per-message commands and the three grid switches, not the check
    // or exit commands.
    EXPECT_EQ(contenido(emergente->actions()).join(QLatin1Char(' ')),
        QStringLiteral("actClasificarSpam actNoEsSpam actConfiarEmail - actVisualizarEMail actEliminarEMail - actOcultarFiltros "
                       "actOcultarAgrupacion actOcultarMostrarSumario"));

    auto* herramientas = ventana.findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    ASSERT_NE(herramientas, nullptr);
    // Of the three containers, only the tool bar holds actClasificarSpamInt,
    // actCancelarComprobacion and actMinimizar.
    EXPECT_EQ(contenido(herramientas->actions()).join(QLatin1Char(' ')),
        QStringLiteral("actComprobarEMail - actClasificarSpam actClasificarSpamInt - actConfiarEmail - "
                       "actVisualizarEMail actEliminarEMail - actCancelarComprobacion - actMinimizar - actSalir"));
}

// Pins the window's starting state: its title, a 782 by 487 size, a hidden progress bar 197 pixels
// wide, a hidden mTemp editor, a stopped 20-second timer, etiqueta() at 0, no cancellation
// requested, and the tray icon not visible.
TEST_F(VentanaPrincipal, DisposicionYMiembrosDeLaVentana)
{
    EXPECT_EQ(ventana.windowTitle(), QStringLiteral("Velmoran"));
    EXPECT_EQ(ventana.size(), QSize(782, 487));
    EXPECT_FALSE(ventana.windowIcon().isNull());
    auto* bp = ventana.findChild<QProgressBar*>(QStringLiteral("bp"));
    ASSERT_NE(bp, nullptr);
    EXPECT_TRUE(bp->isHidden());
    EXPECT_EQ(bp->width(), 197);
    ASSERT_NE(ventana.findChild<QLabel*>(QStringLiteral("lInfoEMail")), nullptr);
    ASSERT_NE(ventana.findChild<QStatusBar*>(QStringLiteral("be")), nullptr);
    auto* mTemp = ventana.findChild<QPlainTextEdit*>(QStringLiteral("mTemp"));
    ASSERT_NE(mTemp, nullptr);
    EXPECT_TRUE(mTemp->isHidden());
    auto* temporizador = ventana.findChild<QTimer*>(QStringLiteral("Temporizador"));
    ASSERT_NE(temporizador, nullptr);
    // 20000 ms between timer ticks, and the timer does not run until something starts it.
    EXPECT_EQ(temporizador->interval(), 20000);
    EXPECT_FALSE(temporizador->isActive());
    EXPECT_EQ(ventana.etiqueta(), 0);
    EXPECT_FALSE(ventana.comprobacionCanceladaSolicitada());
    EXPECT_FALSE(hijo<TTrayIcon>(ventana, "TrayIcon1")->Visible());

    // What the check will drive through the interface.
    InterfazComprobacion& i = ventana;
    // These calls go through InterfazComprobacion, the interface the check code drives, so they
    // are the calls a running check makes on the window.
    i.establecerInfoEMail(QStringLiteral("3 mensajes"));
    EXPECT_EQ(hijo<QLabel>(ventana, "lInfoEMail")->text(), QStringLiteral("3 mensajes"));
    // The range is set before the position. QProgressBar ignores a value outside its range, so 4
    // only sticks once 0 to 10 is in place.
    i.establecerRangoProgreso(0, 10);
    i.establecerPosicionProgreso(4);
    i.mostrarProgreso(true);
    EXPECT_FALSE(bp->isHidden());
    EXPECT_EQ(bp->value(), 4);
    EXPECT_EQ(bp->maximum(), 10);
    i.establecerComprobacionCancelada(true);
    EXPECT_TRUE(ventana.comprobacionCanceladaSolicitada());
    // Cleared again, so the flag read after the trigger below comes from the action alone.
    i.establecerComprobacionCancelada(false);
    // The action starts disabled, as the table test shows, and a disabled QAction ignores
    // trigger(), so it is enabled first.
    i.habilitarAccion(QStringLiteral("actCancelarComprobacion"), true);
    EXPECT_TRUE(accion("actCancelarComprobacion")->isEnabled());
    // "Cancelar" only raises the request; the check reads it.
    accion("actCancelarComprobacion")->trigger();
    EXPECT_TRUE(i.comprobacionCanceladaSolicitada());
    // Senders are kept as given, display name included, in the order they were added.
    i.agregarRemitente(QStringLiteral("Ana <ana@ejemplo.org>"));
    i.agregarRemitente(QStringLiteral("bea@ejemplo.org"));
    EXPECT_EQ(i.remitentes(), (QStringList{QStringLiteral("Ana <ana@ejemplo.org>"), QStringLiteral("bea@ejemplo.org")}));
    i.limpiarRemitentes();
    EXPECT_TRUE(i.remitentes().isEmpty());
    // etiqueta() returns whatever establecerEtiqueta last stored.
    i.establecerEtiqueta(10);
    EXPECT_EQ(ventana.etiqueta(), 10);
}

// The first status panel takes the window width minus a margin that depends on the database type:
// 60 for Paradox alone, 180 whenever MySQL is set, and the panel keeps anchoInicialPanel when
// neither is set. For example, 900 wide with MySQL gives 720.
TEST_F(VentanaPrincipal, AnchoDelPrimerPanel)
{
    const struct {
        bool paradox, mysql;
        int resta; // 0: keeps its initial width
    } casos[] = {{true, false, 60}, {false, true, 180}, {true, true, 180}, {false, false, 0}};
    for (const auto& c : casos) {
        // A fresh window for each case, so no width from the previous case carries over.
        TformMenuPrincipal w;
        // configuracion is process-wide; after the last case both flags are left false.
        configuracion.tipoBDParadox = c.paradox;
        configuracion.tipoBDMySQL = c.mysql;
        w.resize(900, 500);
        // The window is not shown yet, so Qt holds back its resize event; FormResize is called
        // directly to apply the rule at 900.
        w.FormResize();
        const int esperado = c.resta ? 900 - c.resta : TformMenuPrincipal::anchoInicialPanel;
        EXPECT_EQ(w.anchoPanelEstado(), esperado) << c.paradox << c.mysql;
        w.show();
        // After show, the label really has that width, not just the stored value.
        EXPECT_EQ(hijo<QLabel>(w, "panelEstado")->width(), esperado) << c.paradox << c.mysql;
        // The rule follows the window and never widens it.
        w.resize(700, 500);
        // Shrunk to 700 while shown: the window stays 700 wide and the panel follows it, for
        // example 700 - 180 = 520 in the MySQL cases.
        EXPECT_EQ(w.width(), 700);
        EXPECT_EQ(w.anchoPanelEstado(), c.resta ? 700 - c.resta : TformMenuPrincipal::anchoInicialPanel);
    }
}

TEST_F(VentanaPrincipal, LaPistaBajoElRatonVaAlPrimerPanel)
{
    // Panel 1 gets a value first, so the test can see that hints never touch it.
    ventana.establecerTextoPanel(1, QStringLiteral("SQLite"));
    // A menu item hands its hint to the bar it drops from; the pop-up menus have no such bar.
    accion("actAcercaDe")->showStatusText(hijo<QMenuBar>(ventana, "MainMenu1"));
    // A hint from the menu bar, the grid's pop-up, the tray menu or the tool bar lands in panel 0
    // every time.
    EXPECT_EQ(ventana.textoPanel(0), QStringLiteral("Información sobre la aplicación"));
    accion("actOcultarFiltros")->showStatusText(hijo<QMenu>(ventana, "PopupMenu1"));
    EXPECT_EQ(ventana.textoPanel(0), QStringLiteral("Oculta la opción de filtrado en las columnas"));
    accion("actComprobarEMail")->showStatusText(hijo<QMenu>(ventana, "pMenu"));
    EXPECT_EQ(ventana.textoPanel(0), QStringLiteral("Lee los EMails de todas las cuentas"));
    accion("actSalir")->showStatusText(hijo<QToolBar>(ventana, "ToolBar1"));
    EXPECT_EQ(ventana.textoPanel(0), QStringLiteral("Cierra esta aplicación"));
    // The database panel stays.
    EXPECT_EQ(ventana.textoPanel(1), QStringLiteral("SQLite"));
    // The status bar's own temporary message stays empty: the hint goes into the panel, not over
    // it.
    EXPECT_TRUE(hijo<QStatusBar>(ventana, "be")->currentMessage().isEmpty());
}

TEST_F(VentanaPrincipal, TeclasDeAccesoDirecto)
{
    ventana.show();
    ventana.activateWindow();
    // Shortcuts only fire in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    const struct {
        int tecla;
        Qt::KeyboardModifiers mod;
        const char* accion;
    } casos[] = {
        {Qt::Key_F2, Qt::NoModifier, "actVisualizarEMail"},
        {Qt::Key_F3, Qt::NoModifier, "actClasificarSpam"},
        {Qt::Key_F4, Qt::NoModifier, "actConfiarEmail"},
        {Qt::Key_F11, Qt::NoModifier, "actEliminarEMail"},
        // Last: the check it starts disables "Visualizar" while it runs.
        {Qt::Key_M, Qt::ControlModifier, "actComprobarEMail"},
    };
    // Stand-ins count the presses (on an empty grid the commands only warn).
    std::map<std::string, int> disparos;
    // Each action is enabled so its shortcut can fire. It is counted through a connection whose
    // context is the window, and the name is copied into the lambda because c goes out of scope
    // after the loop.
    for (const auto& c : casos) {
        QAction* a = accion(c.accion);
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, &ventana, [&disparos, n = std::string(c.accion)] { ++disparos[n]; });
    }
    for (const auto& c : casos) {
        // From anywhere in the window: here from the grid.
        QTest::keyClick(rejilla()->vista(), static_cast<Qt::Key>(c.tecla), c.mod);
        // Each key must count exactly once for its own action.
        EXPECT_EQ(disparos[c.accion], 1) << c.accion;
    }
    int total = 0;
    for (const auto& [n, v] : disparos)
        total += v;
    // Five presses and five counts in all, so no key triggered a second counted action.
    EXPECT_EQ(total, 5);
}

// Checks the received-mail grid column by column, in a fixed order of 28 columns: object name,
// field, header title, and whether the column starts visible.
TEST_F(VentanaPrincipal, ColumnasDeLaRejilla)
{
    conFilas();
    const struct {
        const char* columna;
        const char* campo;
        const char* titulo;
        bool visible;
    } tabla[] = {
        {"tablaEmailRecibidosNUMERO", "NUMERO", "Nº", false},
        {"tablaEmailRecibidosFecha", "FECHA", "Fecha", true},
        {"tablaEmailRecibidosDesde", "DESDE", "Desde", true},
        {"tablaEmailRecibidosAsunto", "ASUNTO", "Asunto", true},
        {"tablaEmailRecibidosUsuario", "USUARIO", "Usuario", true},
        {"tablaEmailRecibidosSpam", "SPAM", "Spam", true},
        {"tablaEmailRecibidosTipoRegla", "TIPOREGLA", "Tipo regla", true},
        {"tablaEmailRecibidosTamano", "TAMANO", "Tamaño", false},
        {"tablaEmailRecibidosPara", "PARA", "Acuse de recibo", false},
        {"tablaEmailRecibidosDESDENOMBRE", "DESDENOMBRE", "Desde (nombre)", true},
        {"tablaEmailRecibidosAdjunto", "ADJUNTO", "Adjunto", false},
        {"tablaEmailRecibidosEliminado", "ELIMINADO", "Eliminado", true},
        {"tablaEmailRecibidosIDAuto", "IDAUTO", "ID Auto", false},
        {"tablaEmailRecibidosID", "ID", "ID", false},
        {"tablaEmailRecibidosIP", "IP", "IP", false},
        {"tablaEmailRecibidosPOP3", "POP3", "POP3", false},
        {"tablaEmailRecibidosFECHAELIMINACION", "FECHAELIMINACION", "F. Eliminación", false},
        {"tablaEmailRecibidosFECHALECTURA", "FECHALECTURA", "F. Lectura", false},
        {"tablaEmailRecibidosSERVIDOR", "SERVIDOR", "Servidor", false},
        {"tablaEmailRecibidosDETALLE", "DETALLE", "Detalle", true},
        {"tablaEmailRecibidosCONTENIDO1", "CONTENIDO1", "Contenido 1", false},
        {"tablaEmailRecibidosCONTENIDO2", "CONTENIDO2", "Contenido 2", false},
        {"tablaEmailRecibidosCONTENIDO3", "CONTENIDO3", "Contenido 3", false},
        {"tablaEmailRecibidosCONTENIDO4", "CONTENIDO4", "Contenido 4", false},
        {"tablaEmailRecibidosCONTENIDO5", "CONTENIDO5", "Contenido 5", false},
        {"tablaEmailRecibidosCONTENIDO6", "CONTENIDO6", "Contenido 6", false},
        {"tablaEmailRecibidosEMAILPARA", "EMAILPARA", "Para", true},
        {"tablaEmailRecibidosPuntuacion", "PUNTUACION", "Puntuación", true},
    };
    // The model's column list must match the table in length and order; index i drives both.
    const auto& columnas = rejilla()->modelo()->columnas();
    ASSERT_EQ(columnas.size(), static_cast<int>(std::size(tabla)));
    QHeaderView* cabecera = rejilla()->vista()->header();
    for (int i = 0; i < columnas.size(); ++i) {
        const auto& t = tabla[i];
        EXPECT_EQ(columnas[i].nombre, QLatin1String(t.columna));
        EXPECT_EQ(columnas[i].campo, QLatin1String(t.campo));
        // The header text comes from the view's model, the one the header actually shows. PARA
        // carries the receipt title, while EMAILPARA is the column titled Para.
        EXPECT_EQ(cabecera->model()->headerData(i, Qt::Horizontal).toString(), QString::fromUtf8(t.titulo)) << t.campo;
        EXPECT_EQ(!cabecera->isSectionHidden(i), t.visible) << t.campo;
    }
    // No column exposes the account password field: looking it up by name gives nullptr.
    EXPECT_EQ(rejilla()->columna(QStringLiteral("tablaEmailRecibidosContrasena")), nullptr);
    // SPAM, ELIMINADO and DETALLE are laid out 100 pixels wide.
    for (const char* c : {"SPAM", "ELIMINADO", "DETALLE"})
        EXPECT_EQ(cabecera->sectionSize(rejilla()->modelo()->columnaDe(QLatin1String(c))), 100) << c;
    // CONTENIDO3 is hidden, yet its declared width is still 100.
    EXPECT_EQ(rejilla()->columna(QStringLiteral("tablaEmailRecibidosCONTENIDO3"))->ancho, 100);

    // Newest first at start; "Eliminado" ticks what is "S".
    QAbstractItemModel* m = rejilla()->vista()->model();
    const int para = rejilla()->modelo()->columnaDe(QStringLiteral("EMAILPARA"));
    const int eliminado = rejilla()->modelo()->columnaDe(QStringLiteral("ELIMINADO"));
    // The initial order is FECHA, descending.
    EXPECT_EQ(cabecera->sortIndicatorSection(), rejilla()->modelo()->columnaDe(QStringLiteral("FECHA")));
    EXPECT_EQ(cabecera->sortIndicatorOrder(), Qt::DescendingOrder);
    QStringList orden, marcas;
    // Reads every row in display order: the EMAILPARA text, and whether ELIMINADO is checked,
    // recorded as X or _.
    for (int f = 0; f < m->rowCount(); ++f) {
        orden << m->index(f, para).data().toString();
        // ELIMINADO is shown as a check box through CheckStateRole rather than as text.
        marcas << (m->index(f, eliminado).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked
                          ? QStringLiteral("X")
                          : QStringLiteral("_"));
    }
    EXPECT_EQ(orden, (QStringList{QStringLiteral("ana@ejemplo.org"), QStringLiteral("ana@ejemplo.org"),
                         QStringLiteral("bea@ejemplo.org"), QStringLiteral("carlos@ejemplo.org")}));
    // Of the four filled rows, exactly one is ticked.
    EXPECT_EQ(marcas.count(QStringLiteral("X")), 1);

    // Clicking a header sorts by it.
    ventana.show();
    const int asunto = rejilla()->modelo()->columnaDe(QStringLiteral("ASUNTO"));
    // Clicks 10 pixels into the ASUNTO section and 5 down from the header's top. The window is
    // shown just before, so the section has a real position.
    QTest::mouseClick(cabecera->viewport(), Qt::LeftButton, {},
        QPoint(cabecera->sectionViewportPosition(asunto) + 10, 5));
    EXPECT_EQ(cabecera->sortIndicatorSection(), asunto);
    EXPECT_EQ(m->index(0, asunto).data().toString(), QStringLiteral("Factura diciembre"));

    // "Detalle" shows the header lines as a person reads them.
    datos.tEmailRecibidos.insertar({{QStringLiteral("NUMERO"), 9},
        {QStringLiteral("DETALLE"), QStringLiteral("From: =?utf-8?q?Luc=C3=ADa_P=C3=A9rez?= <l@x.es>\nSubject: hola")}});
    // The row was written straight to the table, so the grid only has it after this reload.
    ventana.recargarRecibidos();
    // DETALLE holds a From line in MIME encoded-word form (=?utf-8?q?...?=). The grid shows it
    // decoded, with underscores turned into spaces and each =XX read as a UTF-8 byte, and leaves
    // the Subject line as it is.
    const int detalle = rejilla()->modelo()->columnaDe(QStringLiteral("DETALLE"));
    QStringList detalles;
    // Every row is scanned because the new row's place depends on the current sort.
    for (int f = 0; f < m->rowCount(); ++f)
        detalles << m->index(f, detalle).data().toString();
    EXPECT_TRUE(detalles.contains(QStringLiteral("From: Lucía Pérez <l@x.es>\nSubject: hola"))) << detalles.join(u'|').toStdString();
}

// The footer sums TAMANO and counts NUMERO and IDAUTO; typed filters, hidden filters and the
// footer switch all change what it covers or shows.
TEST_F(VentanaPrincipal, FiltrosYSumarioSobreLasFilas)
{
    conFilas();
    ventana.show();
    EXPECT_EQ(rejilla()->filasVisibles(), 4);
    EXPECT_TRUE(rejilla()->sumarioVisible());
    // The TAMANO total of the four rows, 2,349,178, written with dots as thousands separators.
    EXPECT_EQ(rejilla()->sumario(QStringLiteral("TAMANO")), QStringLiteral("2.349.178"));
    EXPECT_EQ(rejilla()->sumario(QStringLiteral("NUMERO")), QStringLiteral("4"));
    EXPECT_EQ(rejilla()->sumario(QStringLiteral("IDAUTO")), QStringLiteral("4"));
    auto* etiqueta = rejilla()->findChild<QLabel*>(QStringLiteral("sumario_TAMANO"));
    ASSERT_NE(etiqueta, nullptr);
    EXPECT_TRUE(etiqueta->text().contains(QStringLiteral("2.349.178")));

    // The user types in the filter box under "Asunto", in any case.
    auto* filtro = rejilla()->findChild<QLineEdit*>(QStringLiteral("filtro_ASUNTO"));
    ASSERT_NE(filtro, nullptr);
    EXPECT_TRUE(filtro->isVisible());
    // The filter applies as the keys arrive: right after typing, 2 of the 4 rows remain.
    QTest::keyClicks(filtro, QStringLiteral("gAnE"));
    EXPECT_EQ(rejilla()->filasVisibles(), 2);
    // The footer follows the filter: the TAMANO total is now that of the two rows left.
    EXPECT_TRUE(etiqueta->text().contains(QStringLiteral("2.700")));

    // Off: boxes gone and every row back; on again: as at start.
    accion("actOcultarFiltros")->trigger();
    EXPECT_FALSE(rejilla()->filtrosVisibles());
    EXPECT_FALSE(filtro->isVisible());
    EXPECT_EQ(rejilla()->filasVisibles(), 4);
    accion("actOcultarFiltros")->trigger();
    EXPECT_TRUE(rejilla()->filtrosVisibles());
    EXPECT_TRUE(filtro->isVisible());
    EXPECT_TRUE(filtro->text().isEmpty());
    EXPECT_EQ(rejilla()->filasVisibles(), 4);

    // A hidden column shown again brings its filter box.
    rejilla()->mostrarColumna(QStringLiteral("TAMANO"), true);
    EXPECT_FALSE(rejilla()->columnaOculta(QStringLiteral("TAMANO")));
    // TAMANO started hidden; showing the column also shows its filter box.
    EXPECT_TRUE(rejilla()->findChild<QLineEdit*>(QStringLiteral("filtro_TAMANO"))->isVisible());

    // Each trigger of the footer switch toggles the footer.
    accion("actOcultarMostrarSumario")->trigger();
    EXPECT_FALSE(rejilla()->sumarioVisible());
    accion("actOcultarMostrarSumario")->trigger();
    EXPECT_TRUE(rejilla()->sumarioVisible());
}

TEST_F(VentanaPrincipal, BusquedaAlTeclearYSeleccionDeVariasFilas)
{
    conFilas();
    ventana.show();
    VistaDatos* vista = rejilla()->vista();
    QAbstractItemModel* m = vista->model();
    const int asunto = rejilla()->modelo()->columnaDe(QStringLiteral("ASUNTO"));
    vista->setFocus();
    vista->setCurrentIndex(m->index(0, asunto));
    // Typing searches the current column from its start.
    QTest::keyClicks(vista, QStringLiteral("reu"));
    // Typing "reu" lands on the row whose subject starts with those letters, in the current
    // column, ignoring case.
    EXPECT_EQ(rejilla()->filaActual().value(QStringLiteral("ASUNTO")).toString(), QStringLiteral("Reunión del lunes"));

    // Shift+Down adds the next row; the keys come in display order.
    vista->setCurrentIndex(m->index(0, asunto));
    // Starts again from the top row, because the search moved the current row; Shift+Down then
    // selects rows 0 and 1.
    QTest::keyClick(vista, Qt::Key_Down, Qt::ShiftModifier);
    // filasSeleccionadas returns one field map per selected row, listed top to bottom.
    const QList<QVariantMap> filas = rejilla()->filasSeleccionadas();
    ASSERT_EQ(filas.size(), 2);
    EXPECT_EQ(filas[0].value(QStringLiteral("PARA")).toString(), QStringLiteral("ana@ejemplo.org"));
    // One key for each selected row.
    EXPECT_EQ(rejilla()->clavesSeleccionadas().size(), 2);
    // The password field is left out of the row maps.
    EXPECT_FALSE(filas[0].contains(QStringLiteral("CONTRASENA")));
}

// A grouping is picked in the panel, its counts follow rows as they arrive, and its button in the
// panel removes it.
TEST_F(VentanaPrincipal, AgrupacionDesdeElPanel)
{
    conFilas();
    ventana.show();
    auto* panel = rejilla()->findChild<QWidget*>(QStringLiteral("panelAgrupacion"));
    ASSERT_NE(panel, nullptr);
    // The panel starts hidden, and the action shows it.
    EXPECT_FALSE(panel->isVisible());
    accion("actOcultarAgrupacion")->trigger();
    EXPECT_TRUE(panel->isVisible());

    // The user picks "Usuario" from the panel's list.
    auto* lista = panel->findChild<QComboBox*>(QStringLiteral("cbAgrupar"));
    ASSERT_NE(lista, nullptr);
    const int i = lista->findText(QStringLiteral("Usuario"));
    // "Usuario" must be in the list and must not be its first entry.
    ASSERT_GT(i, 0);
    lista->setCurrentIndex(i);
    // setCurrentIndex does not emit activated, which Qt reserves for the user's own choices, so
    // the test emits it to act as the user.
    Q_EMIT lista->activated(i);
    EXPECT_EQ(rejilla()->agrupacion(), QStringList{QStringLiteral("USUARIO")});
    QAbstractItemModel* m = rejilla()->vista()->model();
    // Four messages from three users give three group lines at the top level.
    ASSERT_EQ(m->rowCount(), 3);
    const int fecha = rejilla()->modelo()->columnaDe(QStringLiteral("FECHA"));
    // A group line shows in the FECHA column: the field title, the value, and the message count in
    // parentheses.
    EXPECT_EQ(m->index(0, fecha).data().toString(), QStringLiteral("Usuario : ana (2)"));
    // Groups open expanded.
    EXPECT_TRUE(rejilla()->vista()->isExpanded(m->index(0, 0)));

    // Rows still arrive one by one while grouped; the footer counts them.
    ventana.agregarRecibido({{QStringLiteral("USUARIO"), QStringLiteral("ana")}, {QStringLiteral("TAMANO"), 22}});
    // The added row joins the first group: its count goes from 2 to 3, and the total grows by 22,
    // so 2,349,178 + 22 = 2,349,200.
    EXPECT_EQ(m->index(0, fecha).data().toString(), QStringLiteral("Usuario : ana (3)"));
    EXPECT_EQ(rejilla()->sumario(QStringLiteral("TAMANO")), QStringLiteral("2.349.200"));

    // The selected rows are the messages, not the group lines.
    rejilla()->vista()->selectAll();
    // selectAll also selects the group lines, yet only the five messages come back: the four
    // filled rows and the one just added.
    EXPECT_EQ(rejilla()->filasSeleccionadas().size(), 5);

    // Its button in the panel takes the grouping away.
    auto* boton = panel->findChild<QToolButton*>(QStringLiteral("grupo_USUARIO"));
    ASSERT_NE(boton, nullptr);
    // Clicking the USUARIO button in the panel ungroups the grid, and the view then shows the five
    // rows flat.
    QTest::mouseClick(boton, Qt::LeftButton);
    EXPECT_TRUE(rejilla()->agrupacion().isEmpty());
    EXPECT_EQ(rejilla()->vista()->model()->rowCount(), 5);
    accion("actOcultarAgrupacion")->trigger();
    EXPECT_FALSE(panel->isVisible());
}

// With no current row, End goes to the last line shown: the last row of an open group,
// the line of a closed one.
TEST_F(VentanaPrincipal, ControlFinSinFilaActualEnUnaRejillaAgrupada)
{
    conFilas();
    ventana.show();
    // Grouped by USUARIO: three group lines, the last one open, as groups start.
    rejilla()->agruparPor({QStringLiteral("USUARIO")});
    QTreeView* vista = rejilla()->vista();
    QAbstractItemModel* m = vista->model();
    ASSERT_EQ(m->rowCount(), 3);
    const QModelIndex ultimoGrupo = m->index(2, 0);
    ASSERT_TRUE(vista->isExpanded(ultimoGrupo));

    // No current index, which is the case under test; otherwise Ctrl+End would move on from the
    // current row.
    vista->selectionModel()->clearCurrentIndex();
    QTest::keyClick(vista, Qt::Key_End, Qt::ControlModifier);
    // With the last group open, the key lands on that group's last message, the one with NUMERO 3.
    EXPECT_EQ(rejilla()->filaActual().value(QStringLiteral("NUMERO")).toLongLong(), 3);

    // Closed, the group hides its rows, so the last visible line is the group line itself.
    vista->collapse(ultimoGrupo);
    vista->selectionModel()->clearCurrentIndex();
    QTest::keyClick(vista, Qt::Key_End, Qt::ControlModifier);
    // Compared at column 0, because the current index may sit in another column of the same line.
    EXPECT_EQ(vista->currentIndex().siblingAtColumn(0), ultimoGrupo);
    // A group line is not a message, so filaActual is empty.
    EXPECT_TRUE(rejilla()->filaActual().isEmpty());
}

// agregarRecibido adds a row to the grid only, without writing it to the table or reloading; a
// reload then shows exactly the table's rows.
TEST_F(VentanaPrincipal, LaRejillaCreceSinReleerLaTabla)
{
    conFilas();
    // A row written behind the grid's back shows only when the grid is loaded again.
    datos.tEmailRecibidos.insertar({{QStringLiteral("PARA"), QStringLiteral("oculto@ejemplo.org")}});
    // Added with IDAUTO 77 and TAMANO 1000: five rows, and a total of 2,349,178 + 1000 =
    // 2,350,178. The row inserted just before is not among them.
    ventana.agregarRecibido({{QStringLiteral("PARA"), QStringLiteral("nuevo@ejemplo.org")},
        {QStringLiteral("IDAUTO"), 77}, {QStringLiteral("TAMANO"), 1000}});
    EXPECT_EQ(rejilla()->filasVisibles(), 5);
    EXPECT_EQ(rejilla()->sumario(QStringLiteral("TAMANO")), QStringLiteral("2.350.178"));
    // Sorted by "Para", the new row takes its place.
    QAbstractItemModel* m = rejilla()->vista()->model();
    EXPECT_EQ(m->index(4, rejilla()->modelo()->columnaDe(QStringLiteral("PARA"))).data().toString(),
        QStringLiteral("nuevo@ejemplo.org"));
    rejilla()->vista()->setCurrentIndex(m->index(4, 0));
    // claveActual reads the key of the current row, here the 77 given to the added row.
    EXPECT_EQ(rejilla()->claveActual().toInt(), 77);

    // The reload drops the added row, which was never written, and picks up the one written behind
    // the grid's back. That still makes five rows, and the total is back to 2,349,178 because that
    // row has no TAMANO.
    ventana.recargarRecibidos();
    EXPECT_EQ(rejilla()->filasVisibles(), 5);
    EXPECT_EQ(rejilla()->sumario(QStringLiteral("TAMANO")), QStringLiteral("2.349.178"));

    // With no connection the grid is simply empty.
    datos.cerrar();
    // With the database closed, the reload leaves zero rows rather than keeping the previous ones.
    ventana.recargarRecibidos();
    EXPECT_EQ(rejilla()->filasVisibles(), 0);
}

// The About dialog is inspected inside a dialog handler. Its link label and its banner each ask
// the desktop to open the site.
TEST_F(VentanaPrincipal, VentanaAcercaDe)
{
    ReceptorDirecciones receptor;
    QStringList& abiertas = receptor.abiertas;
    // Routes every https URL the program opens to receptor.abrir instead of a browser. It is
    // undone after the trigger, so later tests do not reach this local receiver.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &receptor, "abrir");

    // The handler receives the dialog the window opens and returns the result code the window then
    // sees.
    guion.manejadores.push_back([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Acerca de..."));
        EXPECT_GE(d.width(), 552);
        EXPECT_GE(d.height(), 342);
        // Cast so the test can reach the dialog's named widgets.
        auto& f = static_cast<TformAcercaDe&>(d);
        EXPECT_EQ(f.lNombre->text(), QStringLiteral("Velmoran"));
        EXPECT_FALSE(f.lVersion->text().isEmpty());
        const QStringList lineas = f.mDescripcion->toPlainText().split(QLatin1Char('\n'));
        // The description has six lines; the first five end in a space and the last does not.
        EXPECT_EQ(lineas.size(), 6);
        EXPECT_EQ(lineas.first(), QStringLiteral("Comprueba si existen mensajes de correo electrónico nuevos en la "
                                                 "cuenta especificada, si existen emite un "));
        EXPECT_EQ(lineas.last(), QStringLiteral("nombre del fichero adjunto o la dirección IP del servidor. No necesita instalación."));
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(lineas[i].endsWith(QLatin1Char(' '))) << i;
        EXPECT_TRUE(f.mDescripcion->isReadOnly());
        // Which files this copy uses: beside it here, since the test's folder can be written.
        EXPECT_EQ(f.lCarpetas->text(), Rutas::descripcion());
        EXPECT_TRUE(f.lCarpetas->text().contains(Rutas::ficheroIni()));
        EXPECT_EQ(f.lWeb->text(), QStringLiteral("https://velmoran.example.org"));
        // The web label shows a pointing hand, as a link does.
        EXPECT_EQ(f.lWeb->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(f.bAceptar->text(), QStringLiteral("&Aceptar"));
        EXPECT_TRUE(f.bAceptar->isDefault());
        // The link label and the banner each open the site once. The OK click then closes the
        // dialog, so result() below is the outcome of that click.
        QTest::mouseClick(f.lWeb, Qt::LeftButton);
        QTest::mouseClick(f.imgBanner, Qt::LeftButton);
        QTest::mouseClick(f.bAceptar, Qt::LeftButton);
        return d.result();
    });
    accion("actAcercaDe")->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("dialogo: formAcercaDe")});
    // Two opens, first from the link and then from the banner, both of the same address.
    EXPECT_EQ(abiertas, (QStringList{QStringLiteral("https://velmoran.example.org"),
                            QStringLiteral("https://velmoran.example.org")}));
}

// While a check waits on a server that keeps silent, the window answers: an action that
// would use the session or the database is refused, and "Cancelar" ends the check at once.
TEST_F(VentanaPrincipal, DuranteLaEsperaDeUnServidorMudoLaVentanaResponde)
{
    // A scripted POP3 server that accepts the connection and never sends anything, reached through
    // a socket factory.
    ServidorPOP3Guion mudo({QByteArrayList{"SILENCIO"}}, ServidorPOP3Guion::Acceso::Fabrica);
    // Once the client has its socket, the window's next turn is in the wait for the greeting.
    QPointer<QSslSocket> socket;
    // Wraps the server's factory so the test can see the client's socket; the QPointer turns null
    // once the socket is destroyed.
    ventana.establecerFabricaSocket([&socket, fabrica = mudo.fabrica()] {
        std::unique_ptr<QSslSocket> s = fabrica();
        socket = s.get();
        return s;
    });
    datos.tCuentas.insertar({{QStringLiteral("POP3"), mudo.servidor()}, {QStringLiteral("USUARIO"), QStringLiteral("ana")},
        {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
    // The window's session waits the usual 30 s, far beyond what this test takes.
    static_assert(ClientePOP3::tiempoEsperaPorDefecto == 30000);
    ventana.show();
    QString estadoDurante;
    bool cancelado = false;
    int turnosEnEsperaTrasCancelar = 0;
    QTimer turno;
    // A zero-interval timer fires on every pass of the event loop, including the passes that run
    // while the check waits inside the trigger below.
    QObject::connect(&turno, &QTimer::timeout, &ventana, [&] {
        // Turns that come before the factory has run have no socket to look at.
        if (!socket)
            return;
        // After the cancel, each turn counts any moment the socket is still connected; the test
        // expects none.
        if (cancelado) {
            // A missed cancel would leave the connection waiting out its 30 s.
            if (socket->state() == QAbstractSocket::ConnectedState)
                ++turnosEnEsperaTrasCancelar;
            return;
        }
        // Panel 0 is read mid-check, while it shows the server being connected to.
        estadoDurante = ventana.textoPanel(0);
        // An enabled command that opens configuration is tried mid-check; the empty dialog log at
        // the end shows it opened nothing.
        accion("actConfiguracion")->trigger();
        // Set before the cancel, so the very next turns already count.
        cancelado = true;
        accion("actCancelarComprobacion")->trigger();
    });
    turno.start(0);
    // The trigger returns only when the check has ended; every turn above runs inside it.
    accion("actComprobarEMail")->trigger();
    turno.stop();

    // cancelado being set shows the timer ran during the wait, not after it.
    ASSERT_TRUE(cancelado) << "the window's messages ran during the wait";
    EXPECT_EQ(turnosEnEsperaTrasCancelar, 0);
    // The text is "Conectando a " followed by the server's address.
    EXPECT_EQ(estadoDurante, QStringLiteral("Conectando a ") + mudo.servidor());
    // No dialog or warning was opened during the check, including by the configuration command.
    EXPECT_TRUE(guion.registro.isEmpty()) << guion.registro.join(QLatin1Char(',')).toStdString();
    // The info line records the cancel.
    EXPECT_TRUE(ventana.findChild<QLabel*>(QStringLiteral("lInfoEMail"))->text().contains(QStringLiteral("CANCELADA")));
}

// Closing during a check does not interrupt it: the close waits until the check ends, and then the
// window hides and emits ventanaCerrada once.
TEST_F(VentanaPrincipal, CerrarDuranteUnaComprobacionLaTerminaAntes)
{
    // An account whose server hangs up at once: the check lets window messages run right after trying it.
    ServidorPOP3Guion caido({QByteArrayList{"CERRAR"}}, ServidorPOP3Guion::Acceso::Fabrica);
    // The window's check gets its sockets from the scripted server, which hangs up at once.
    ventana.establecerFabricaSocket(caido.fabrica());
    datos.tCuentas.insertar({{QStringLiteral("POP3"), caido.servidor()}, {QStringLiteral("USUARIO"), QStringLiteral("ana")},
        {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
    ventana.show();
    // Starts true, so the EXPECT below only passes if the queued close really ran and saw the
    // window still visible.
    bool cerradaDurante = true;
    // Queued with zero delay, so it runs inside the check's event loop after the trigger below has
    // started.
    QTimer::singleShot(0, &ventana, [&] {
        ventana.close();
        cerradaDurante = !ventana.isVisible();
    });
    // Created before the check, so a close signal emitted at any point is counted.
    QSignalSpy cierres(&ventana, &TformMenuPrincipal::ventanaCerrada);
    accion("actComprobarEMail")->trigger();
    EXPECT_FALSE(cerradaDurante) << "the window waits for the check";
    // The check's usual closing text, with zero messages because the server hung up.
    EXPECT_EQ(ventana.textoPanel(0), QStringLiteral("Nº de E-Mail Total: 0")) << "the check ended normally";
    EXPECT_FALSE(ventana.isVisible());
    // Exactly one ventanaCerrada, emitted after the check ended.
    EXPECT_EQ(cierres.count(), 1);
}

} // namespace

#include "test_ventana_principal.moc"

namespace {

// A tick of the check timer while a modal dialog is open does not run the check. Instead it marks
// the check as pending, and the check runs once the dialog closes.
TEST_F(VentanaPrincipal, UnaComprobacionDelTemporizadorEsperaAQueSeCierreElDialogo)
{
    ventana.show();
    // Parented to the window and modal, so it is the active modal widget during the ticks.
    QDialog dialogo(&ventana);
    dialogo.setModal(true);
    dialogo.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialogo);

    // The tick falls due under the dialog: nothing runs, the status says it waits.
    ventana.establecerTextoPanel(0, QStringLiteral("antes"));
    // An interval of 1 ms instead of 20000, so the ticks come at once.
    hijo<QTimer>(ventana, "Temporizador")->setInterval(1);
    hijo<QTimer>(ventana, "Temporizador")->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ventana.textoPanel(0) == QStringLiteral("Comprobación pendiente"); }, 10000));
    // More ticks fall due under the dialog, and still nothing runs.
    QSignalSpy ticks(hijo<QTimer>(ventana, "Temporizador"), &QTimer::timeout);
    // Three more ticks after the first pending one, and the panel text must stay the same.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 3; }, 10000));
    // Stopped before the dialog closes, so the check that follows comes from the pending tick
    // alone.
    hijo<QTimer>(ventana, "Temporizador")->stop();
    EXPECT_EQ(ventana.textoPanel(0), QStringLiteral("Comprobación pendiente"));

    // Once it closes, the check runs once.
    dialogo.close();
    // The pending check runs from the event loop after the close, hence the wait; its closing text
    // starts with the message total.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ventana.textoPanel(0).startsWith(QStringLiteral("Nº de E-Mail Total:")); }, 10000))
        << ventana.textoPanel(0).toStdString();
}

} // namespace

namespace {

// With no account, a notice offers to add one, and saving an active account from its dialog hides
// the notice.
TEST_F(VentanaPrincipal, SinCuentasUnAvisoLlevaAAnadirLaPrimera)
{
    ventana.show();
    // The notice's visibility is decided here, while the accounts table is still empty.
    ventana.actualizarAvisoSinCuentas();
    ASSERT_TRUE(hijo<QWidget>(ventana, "avisoSinCuentas")->isVisible());

    // Its button opens the accounts dialog on a new record; the user fills it and saves.
    bool nuevo = false;
    guion.manejadores.push_back([&](QDialog& d) {
        // A reference dynamic_cast throws std::bad_cast if the dialog is not a DialogoRegistro.
        auto& registro = dynamic_cast<DialogoRegistro&>(d);
        // Insertando means the dialog opened on a new record rather than on an existing one.
        nuevo = registro.conjunto().estado() == ConjuntoDatos::Estado::Insertando;
        registro.conjunto().establecerValor(QStringLiteral("POP3"), QStringLiteral("pop.ejemplo.es"));
        registro.conjunto().establecerValor(QStringLiteral("USUARIO"), QStringLiteral("ana"));
        registro.conjunto().establecerValor(QStringLiteral("ACTIVA"), QStringLiteral("S"));
        // The record is saved inside the dialog, which is then accepted, as the user's OK would
        // do.
        registro.conjunto().guardar();
        return QDialog::Accepted;
    });
    QTest::mouseClick(hijo<QPushButton>(ventana, "bAnadirCuenta"), Qt::LeftButton);
    EXPECT_TRUE(nuevo);
    // After the dialog, the window checks again and finds the active account.
    EXPECT_FALSE(hijo<QWidget>(ventana, "avisoSinCuentas")->isVisible()) << "an active account exists now";
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("dialogo: formCuentas")});
}

} // namespace

namespace {

// Why an account could not be read is one click away: on the info line.
TEST_F(VentanaPrincipal, UnClicEnLaLineaDeInformacionDiceQueCuentasFallaronYPorQue)
{
    // A local port the check cannot read from, so the account fails with a reason that comes from
    // the socket.
    const PuertoCerrado cerrado;
    // The server field has the form host:port.
    const QString servidor = QStringLiteral("127.0.0.1:%1").arg(cerrado.puerto());
    datos.tCuentas.insertar({{QStringLiteral("POP3"), servidor}, {QStringLiteral("USUARIO"), QStringLiteral("ana")},
        {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
    ventana.show();

    // Before any failure a click does nothing.
    QTest::mouseClick(hijo<QLabel>(ventana, "lInfoEMail"), Qt::LeftButton);
    // With no failed account yet, a click opens nothing.
    EXPECT_TRUE(guion.registro.isEmpty());

    accion("actComprobarEMail")->trigger();
    // The trigger returns after the check, with one failed account recorded.
    ASSERT_EQ(ventana.cuentasNoLeidas().size(), 1);
    EXPECT_TRUE(hijo<QLabel>(ventana, "lInfoEMail")->text().contains(QStringLiteral("1 cuenta no se ha podido leer")));
    QTest::mouseClick(hijo<QLabel>(ventana, "lInfoEMail"), Qt::LeftButton);
    ASSERT_EQ(guion.registro.size(), 1);
    // Built from the recorded reason, because that text comes from the system; the warning gives
    // the user, the server and the reason.
    const QString esperado = QStringLiteral("aviso: No se ha podido leer esta cuenta:\n\nana en %1: %2")
                                 .arg(servidor, ventana.cuentasNoLeidas().first().motivo);
    EXPECT_EQ(guion.registro.first(), esperado);
    EXPECT_FALSE(ventana.cuentasNoLeidas().first().motivo.isEmpty());

    // The keyboard reaches it too.
    EXPECT_TRUE(hijo<QLabel>(ventana, "lInfoEMail")->focusPolicy() & Qt::TabFocus);
    // Cleared, so the warning from the keyboard path is compared on its own.
    guion.registro.clear();
    // Return on the focused label opens the same warning as the click.
    QTest::keyClick(hijo<QLabel>(ventana, "lInfoEMail"), Qt::Key_Return);
    EXPECT_EQ(guion.registro, QStringList{esperado});
}

} // namespace
