// What a user sees around the main window: Spanish boxes, exact titles, hints that go away,
// the database panel, the tray's "Cerrar", a window that remembers its place.
#include "core/Configuracion.h"
#include "core/Errores.h"
#include "core/FicheroIni.h"
#include "core/Rutas.h"
#include "db/ConexionBD.h"
#include "support/EntornoPrueba.h"
#include "support/ventanas/DialogosGuionVentanas.h"
#include "support/ventanas/HijoVentana.h"
#include "ui/comun/Aplicacion.h"
#include "ui/comun/DialogosQt.h"
#include "ui/principal/TTrayIcon.h"
#include "ui/principal/TformMenuPrincipal.h"
#include "ui/rejilla/DataGrid.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QApplication>
#include <QStatusTipEvent>

namespace {

// Both box factories must show Spanish button texts. The plain box and the question box are built
// in turn, and every button text goes into one list, so the expected list below checks order and
// count across the two boxes.
TEST(Usuario, LasCajasHablanEspanol)
{
    QStringList botones;
    // False comes first, so its single accept button leads the list; the question box then adds
    // its yes and no, each with an ampersand mnemonic, which gives the three entries compared
    // below.
    for (const bool pregunta : {false, true}) {
        const auto caja = DialogosQt::crearCaja(QMessageBox::Question, QStringLiteral("¿Seguro?"), pregunta);
        for (QAbstractButton* b : caja->buttons())
            botones << b->text();
        // Each box carries the application name as its title, whatever its kind.
        EXPECT_EQ(caja->windowTitle(), QStringLiteral("Velmoran"));
    }
    EXPECT_EQ(botones, (QStringList{QStringLiteral("Aceptar"), QStringLiteral("&Sí"), QStringLiteral("&No")}));

    // The save box must offer exactly three buttons. Each is found by its standard role, so the
    // check does not depend on their on-screen order.
    const auto guardar = DialogosQt::crearCajaGuardar(QStringLiteral("¿Guardar?"));
    EXPECT_EQ(guardar->buttons().size(), 3);
    EXPECT_EQ(guardar->button(QMessageBox::Save)->text(), QStringLiteral("&Guardar"));
    EXPECT_EQ(guardar->button(QMessageBox::Discard)->text(), QStringLiteral("&Descartar"));
    EXPECT_EQ(guardar->button(QMessageBox::Cancel)->text(), QStringLiteral("&Cancelar"));
    // Escape maps to Cancel, so dismissing the box with the key neither saves nor discards.
    EXPECT_EQ(guardar->escapeButton(), guardar->button(QMessageBox::Cancel));
}

// prepararAplicacion changes process-wide application settings. The test reads the display name
// first and puts it back at the end, and it sets quit-on-last-window-closed back to true, Qt's
// default, so later tests in the same process start from known values.
TEST(Usuario, LosTitulosSonLosDados)
{
    const QString antes = QGuiApplication::applicationDisplayName();
    prepararAplicacion(*QCoreApplication::instance());
    // The desktop appends the display name to every title unless it is empty.
    EXPECT_TRUE(QGuiApplication::applicationDisplayName().isEmpty());
    // The application name itself is still set, even though the display name is empty.
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Velmoran"));
    QGuiApplication::setApplicationDisplayName(antes);
    QGuiApplication::setQuitOnLastWindowClosed(true);
}

// Each test gets its own test folder and a dialog script. guion.registro collects one line for
// each dialog or warning the code opens, and guion.manejadores holds the handlers that answer
// those dialogs.
class Ventana : public ::testing::Test {
protected:
    CarpetaPrueba carpeta;
    DialogosGuionVentanas guion;
};

// While an action's hint is shown, panel 0 keeps its own text aside. The empty hint then brings
// that text back instead of leaving the panel blank.
TEST_F(Ventana, LaPistaSeVaYVuelveElEstado)
{
    TformMenuPrincipal ventana;
    ventana.establecerTextoPanel(0, QStringLiteral("Nº de E-Mail Total: 2"));
    // showStatusText sends the hint as a status-tip event to the tool bar, and from there it
    // reaches the window that owns the tool bar.
    hijo<QAction>(ventana, "actSalir")->showStatusText(hijo<QToolBar>(ventana, "ToolBar1"));
    EXPECT_EQ(ventana.textoPanel(0), QStringLiteral("Cierra esta aplicación"));
    // Leaving the item sends an empty hint.
    QStatusTipEvent fuera{QString()};
    // Delivered straight to the window, so restoring the text does not depend on which widget the
    // hint came from.
    QCoreApplication::sendEvent(&ventana, &fuera);
    EXPECT_EQ(ventana.textoPanel(0), QStringLiteral("Nº de E-Mail Total: 2"));
}

// The database panel gets a raw descriptor whose fields are joined by '@'. The label must show a
// readable form, while the tooltip and textoPanel keep the raw text.
TEST_F(Ventana, ElPanelDeLaBaseMuestraAlMenosElFichero)
{
    TformMenuPrincipal ventana;
    // Shown first, so the label width checked below is the laid-out one.
    ventana.show();
    // Three fields: the engine, a long file path and an empty last field. The shown text must
    // start with the engine and a colon, keep at least the file name, and drop every '@'.
    const QString texto = QStringLiteral("sqlite@/una/carpeta/muy/larga/de/programas/instalados/velmoran.db@");
    ventana.establecerTextoPanel(1, texto);
    EXPECT_EQ(ventana.textoPanel(1), texto);
    const QLabel* panelBD = hijo<QLabel>(ventana, "panelBD");
    EXPECT_EQ(panelBD->toolTip(), texto);
    EXPECT_TRUE(panelBD->text().contains(QStringLiteral("velmoran.db"))) << panelBD->text().toStdString();
    EXPECT_TRUE(panelBD->text().startsWith(QStringLiteral("sqlite: "))) << panelBD->text().toStdString();
    EXPECT_FALSE(panelBD->text().contains(QLatin1Char('@'))) << "no empty user shown as a trailing @";
    // The label is at least as wide as its own text, so what it shows is not cut off.
    EXPECT_GE(panelBD->width(), QFontMetrics(panelBD->font()).horizontalAdvance(panelBD->text()));
}

TEST_F(Ventana, CerrarDesdeLaBandejaSaleDelPrograma)
{
    TformMenuPrincipal ventana;
    // Cerrar1 belongs to the tray's pop-up menu pMenu, not to the main menu bar, so it is looked
    // up inside that menu.
    auto* cerrar = hijo<QMenu>(ventana, "pMenu")->findChild<QAction*>(QStringLiteral("Cerrar1"));
    ASSERT_NE(cerrar, nullptr);
    EXPECT_TRUE(cerrar->isEnabled());
    ventana.show();
    bool cerrada = false;
    QObject::connect(&ventana, &TformMenuPrincipal::ventanaCerrada, [&] { cerrada = true; });
    // trigger() runs synchronously, so the flag read right after it tells whether ventanaCerrada
    // was emitted by this command.
    cerrar->trigger();
    EXPECT_TRUE(cerrada);
}

// An action name the window does not know counts as a programming error: both habilitarAccion and
// accion throw ErrorPrograma instead of ignoring it.
TEST_F(Ventana, AccionesSinComandoYSubmenusVacios)
{
    TformMenuPrincipal ventana;
    // Commands not built yet are never offered, whatever asks for them.
    ventana.habilitarAccion(QStringLiteral("actComprobarEMail"), false);
    EXPECT_FALSE(hijo<QAction>(ventana, "actComprobarEMail")->isEnabled());
    ventana.habilitarAccion(QStringLiteral("actComprobarEMail"), true);
    EXPECT_TRUE(hijo<QAction>(ventana, "actComprobarEMail")->isEnabled());
    EXPECT_THROW(ventana.habilitarAccion(QStringLiteral("actNoExiste"), true), ErrorPrograma);
    EXPECT_THROW(ventana.accion(QStringLiteral("actNoExiste")), ErrorPrograma);
    // Only nested submenus are checked. Each must be enabled exactly when it holds at least one
    // enabled action that is not a separator, so a submenu whose commands are all disabled cannot
    // be opened empty.
    for (QMenu* m : hijo<QMenuBar>(ventana, "MainMenu1")->findChildren<QMenu*>()) {
        // Menus placed directly in the menu bar are the top menus, and they are left out of this
        // rule.
        if (qobject_cast<QMenuBar*>(m->parentWidget()))
            continue;
        bool alguna = false;
        for (QAction* a : m->actions())
            alguna = alguna || (!a->isSeparator() && a->isEnabled());
        EXPECT_EQ(m->menuAction()->isEnabled(), alguna) << m->objectName().toStdString();
    }
}

TEST_F(Ventana, F10AbreElPrimerMenu)
{
    TformMenuPrincipal ventana;
    ventana.show();
    ventana.activateWindow();
    // Shortcuts and menu-bar keys only reach an active window; without this wait the key could
    // arrive before the window manager activates it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    // F10 must make the menu bar active on its first top menu.
    QTest::keyClick(&ventana, Qt::Key_F10);
    const QMenuBar* menus = hijo<QMenuBar>(ventana, "MainMenu1");
    ASSERT_NE(menus->activeAction(), nullptr);
    EXPECT_EQ(menus->activeAction(), menus->actions().first());
    // Escape goes to the open pop-up if F10 opened one, and otherwise to the window, so no menu
    // stays open after the test.
    QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : &ventana, Qt::Key_Escape);
}

TEST_F(Ventana, AltYUnaLetraAbrenSuMenu)
{
    TformMenuPrincipal ventana;
    ventana.show();
    ventana.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    // Alt+H matches the H after the ampersand in the tools menu caption, so the pop-up that opens
    // must be mnuHerramientas.
    QTest::keyClick(&ventana, Qt::Key_H, Qt::AltModifier);
    QWidget* abierto = QApplication::activePopupWidget();
    ASSERT_NE(abierto, nullptr);
    EXPECT_EQ(abierto->objectName(), QStringLiteral("mnuHerramientas"));
    QTest::keyClick(abierto, Qt::Key_Escape);
}

TEST_F(Ventana, TamanoPosicionYColumnasVuelvenTrasReiniciar)
{
    {
        // The first window lives in its own scope. It is resized and one of its grid columns is
        // set to 333 pixels; it is then closed and destroyed at the brace, before the second
        // window reads what was stored.
        TformMenuPrincipal ventana;
        ventana.FormCreate();
        ventana.show();
        ventana.resize(900, 600);
        // This is column 1 of the received-mail grid, whose width is part of what the next window
        // restores.
        hijo<DataGrid>(ventana, "tablaEmailRecibidos")->vista()->header()->resizeSection(1, 333);
        ventana.close();
    }
    TformMenuPrincipal otra;
    otra.FormCreate();
    // restaurarGeometria returns true when it found stored state. Here it must bring back both the
    // 900 by 600 size and the 333-pixel column.
    EXPECT_TRUE(otra.restaurarGeometria());
    EXPECT_EQ(otra.size(), QSize(900, 600));
    EXPECT_EQ(hijo<DataGrid>(otra, "tablaEmailRecibidos")->vista()->header()->sectionSize(1), 333);
}

TEST_F(Ventana, LaPrimeraVezNoHayGeometriaGuardada)
{
    TformMenuPrincipal ventana;
    // With nothing stored yet, restaurarGeometria reports false.
    EXPECT_FALSE(ventana.restaurarGeometria());
}

// Login must still succeed when the user cannot be stored. The configuration takes the name and
// the password, and the failed save becomes a single warning.
TEST_F(Ventana, UnFicheroDeConfiguracionDeSoloLecturaNoImpideElInicioDeSesion)
{
    // A settings file that cannot be written, for root too: its folder does not exist.
    Rutas::establecerEjecutable(carpeta.ruta(QStringLiteral("no-existe/velmoran")));
    // The login is accepted with its last flag set; the values reach configuracion even though
    // they could not be written.
    aceptarInicioSesion(QStringLiteral("ana"), QStringLiteral("secreta"), true);
    EXPECT_EQ(configuracion.bdUsuario, QStringLiteral("ana"));
    EXPECT_EQ(configuracion.bdContrasena, QStringLiteral("secreta"));
    ASSERT_EQ(guion.registro.size(), 1);
    // Exactly one entry appears in the dialog log: a warning whose text starts with the save
    // failure.
    EXPECT_TRUE(guion.registro.first().startsWith(QStringLiteral("aviso: No se ha podido guardar el usuario"))) << guion.registro.first().toStdString();
    // The warning must not repeat the password it failed to store.
    EXPECT_FALSE(guion.registro.first().contains(QStringLiteral("secreta")));
}

} // namespace
