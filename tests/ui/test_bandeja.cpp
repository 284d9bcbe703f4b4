// The tray icon and hiding the program in it, with a tray and without one.
#include "ui/principal/TTrayIcon.h"
#include "ui/principal/TformMenuPrincipal.h"

#include "support/ventanas/DialogosGuionVentanas.h"
#include "support/EntornoPrueba.h"
#include "support/LlaveroPrivado.h"
#include "support/ServidorDovecot.h"
#include "support/ventanas/HijoVentana.h"
#include "core/Configuracion.h"
#include "db/Tmd.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Decides whether the desktop has a tray for the length of one test.
class ConBandeja {
public:
    // The destructor ends the tray override even when an ASSERT leaves the test early, so later
    // tests do not inherit it.
    explicit ConBandeja(bool hay) { TTrayIcon::simularBandeja(hay); }
    ~ConBandeja() { TTrayIcon::simularBandeja(std::nullopt); }
};

// Covers the tip's length limit and how many times the icon registers with the tray.
TEST(TrayIcon, PistaCortadaYAltaUnaSolaVez)
{
    ConBandeja bandeja(true);
    TTrayIcon icono;
    EXPECT_FALSE(icono.Visible());
    EXPECT_TRUE(icono.Hint().isEmpty());
    // Seventy characters are cut to the first 63; a shorter tip is kept whole.
    const QString setenta(70, QLatin1Char('x'));
    icono.setHint(setenta);
    EXPECT_EQ(icono.Hint(), setenta.left(63));
    icono.setHint(QStringLiteral("corta"));
    EXPECT_EQ(icono.Hint(), QStringLiteral("corta"));

    // Showing twice counts as one registration. Hiding and then showing again makes the second
    // one.
    icono.setVisible(true);
    icono.setVisible(true);
    EXPECT_TRUE(icono.Visible());
    EXPECT_EQ(icono.altas(), 1);
    icono.setVisible(false);
    EXPECT_FALSE(icono.Visible());
    icono.setVisible(true);
    EXPECT_EQ(icono.altas(), 2);

    // Assigning the double-click handler does not call it.
    int clics = 0;
    icono.OnDblClick = [&] { ++clics; };
    EXPECT_EQ(clics, 0);
}

// With no tray, asking to show the icon leaves it hidden and registers nothing.
TEST(TrayIcon, SinBandejaElIconoNoSeMuestra)
{
    ConBandeja bandeja(false);
    TTrayIcon icono;
    icono.setVisible(true);
    EXPECT_FALSE(icono.Visible());
    EXPECT_EQ(icono.altas(), 0);
}

// Through hijo, both helpers throw when the window lacks the named child, so a renamed object
// fails the test and names itself.
TTrayIcon* iconoBandeja(const TformMenuPrincipal& ventana)
{
    return hijo<TTrayIcon>(ventana, "TrayIcon1");
}

QAction* accion(const TformMenuPrincipal& ventana, const char* nombre)
{
    return hijo<QAction>(ventana, nombre);
}

// Each test on this fixture decides about the tray on its own; the fixture only gives a folder and
// scripted dialogs.
class Bandeja : public ::testing::Test {
protected:
    CarpetaPrueba carpeta;
    DialogosGuionVentanas guion;
};

// The desktop's notification service, as a desktop runs it on the session bus.
class ServicioNotificaciones : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Each Notify call adds one entry: the title, the text, whether the icon path exists on disk,
    // and the actions joined by commas, all joined by '|'.
    QStringList recibidas; // "title|text|icon exists|actions"
    // The replaces-id of each call, used to check that a later notice reuses the id this service
    // returned.
    QList<uint> reemplazos;

public Q_SLOTS:
    // The unnamed parameters, the application name, hints and timeout, are ignored.
    uint Notify(const QString&, uint reemplaza, const QString& icono, const QString& titulo, const QString& texto,
        const QStringList& acciones, const QVariantMap&, int)
    {
        recibidas << QStringList{titulo, texto, QFile::exists(icono) ? QStringLiteral("icono") : QStringLiteral("sin icono"),
                         acciones.join(u',')}
                         .join(u'|');
        reemplazos << reemplaza;
        // Every notice gets id 41. The icon must send it back as replaces-id next time, and the
        // click signal below carries it.
        return 41;
    }
};

TEST_F(Bandeja, ElServicioDeNotificacionesDelEscritorioAntesQueElGlobo)
{
    ConBandeja bandeja(true);
    LlaveroPrivado::instancia(); // a session bus of this program's own
    TformMenuPrincipal ventana;
    // The window is hidden first, so messages go out through its tray icon.
    ventana.ocultarAplicacion();
    TTrayIcon* icono = iconoBandeja(ventana);

    // No service: the icon's balloon.
    ASSERT_TRUE(icono->mostrarMensaje(QStringLiteral("1 E-Mail nuevo"), QStringLiteral("ana@a.es: hola")));
    EXPECT_FALSE(icono->ultimoPorServicio());

    // The service is exported only after the first message, so that message goes to the balloon
    // and later ones go over the bus.
    QDBusConnection bus = QDBusConnection::sessionBus();
    ServicioNotificaciones servicio;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &servicio, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(icono->mostrarMensaje(QStringLiteral("2 E-Mail nuevos"), QStringLiteral("ana@a.es: hola\nbea@b.es")));
    EXPECT_TRUE(icono->ultimoPorServicio());
    ASSERT_TRUE(icono->mostrarMensaje(QStringLiteral("1 E-Mail nuevo"), QStringLiteral("carlos@c.es")));
    // Actions arrive as key and label pairs, here default and Mostrar. The icon file must exist on
    // disk.
    EXPECT_EQ(servicio.recibidas, (QStringList{QStringLiteral("2 E-Mail nuevos|ana@a.es: hola\nbea@b.es|icono|default,Mostrar"),
                                      QStringLiteral("1 E-Mail nuevo|carlos@c.es|icono|default,Mostrar")}));
    EXPECT_EQ(servicio.reemplazos, (QList<uint>{0, 41})) << "a later notice replaces the earlier one";

    // Its default action shows the window.
    EXPECT_FALSE(ventana.isVisible());
    // Plays the desktop reporting a click: a signal on the notifications interface with id 41 and
    // the action key default.
    QDBusMessage clic = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    clic << 41u << QStringLiteral("default");
    ASSERT_TRUE(bus.send(clic));
    // Bus delivery is asynchronous, so the test waits up to five seconds for the window to appear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ventana.isVisible(); }, 5000));
    // Removing the service means later tests on the same bus find none.
    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

TEST_F(Bandeja, OcultarYVolverDejaLaVentanaNormal)
{
    ConBandeja bandeja(true);
    TformMenuPrincipal ventana;
    // The window starts maximised, so the return trip can be checked to clear that state.
    ventana.showMaximized();
    iconoBandeja(ventana)->setHint(QStringLiteral("algo"));

    // Hiding swaps which of the two actions is visible, shows the icon and empties its tip.
    accion(ventana, "actMinimizar")->trigger();
    EXPECT_FALSE(ventana.isVisible());
    EXPECT_FALSE(accion(ventana, "actMinimizar")->isVisible());
    EXPECT_TRUE(accion(ventana, "mnuMostrarAplicacion")->isVisible());
    EXPECT_TRUE(iconoBandeja(ventana)->Visible());
    EXPECT_TRUE(iconoBandeja(ventana)->Hint().isEmpty());
    // mostrarAlIniciar follows the hidden state and is false while the window sits in the tray.
    EXPECT_FALSE(ventana.mostrarAlIniciar());

    // "Mostrar aplicación" from the tray menu brings it back, neither minimised nor maximised.
    accion(ventana, "mnuMostrarAplicacion")->trigger();
    EXPECT_TRUE(ventana.isVisible());
    // Neither the maximised flag nor the minimised flag survives the round trip.
    EXPECT_EQ(ventana.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), Qt::WindowNoState);
    EXPECT_TRUE(accion(ventana, "actMinimizar")->isVisible());
    EXPECT_FALSE(accion(ventana, "mnuMostrarAplicacion")->isVisible());
    EXPECT_FALSE(iconoBandeja(ventana)->Visible());

    // A double click on the icon does the same.
    ventana.ocultarAplicacion();
    // The window must have set a double-click handler on its icon. Calling the handler directly is
    // the double click.
    ASSERT_TRUE(iconoBandeja(ventana)->OnDblClick);
    iconoBandeja(ventana)->OnDblClick();
    EXPECT_TRUE(ventana.isVisible());
    EXPECT_FALSE(iconoBandeja(ventana)->Visible());
}

// New mail while the program sits in the tray: one desktop notification per message, never
// twice, and the count on the icon's tip until the window comes back.
TEST_F(Bandeja, CorreoNuevoSeAnunciaDesdeLaBandejaUnaVez)
{
    ConBandeja bandeja(true);
    Tmd datos;
    datos.abrirSQLite(carpeta.ruta(QStringLiteral("velmoran.db")));
    md = &datos;
    // With the notice window and the sound off, the tray notification is the only output of a
    // check.
    configuracion.visualizarAviso = false;
    configuracion.sonido = false;
    // Trusted as a user does, through the setting "Certificados de confianza".
    ServidorDovecot& dovecot = ServidorDovecot::instancia();
    // The mailbox is created with this password, and the same one is stored in the account row.
    const QString clave = QStringLiteral("clave-Bandeja-1");
    QList<QByteArray> mensajes;
    // Two messages, numbered 1 and 2 in their Message-Id, From and Subject.
    for (int i = 1; i <= 2; ++i)
        mensajes << QStringLiteral("Message-Id: <%1@b>\r\nFrom: r%1@x.es\r\nSubject: Hola %1\r\n\r\ncuerpo\r\n").arg(i).toUtf8();
    const QString usuario = dovecot.crearBuzon(clave, mensajes);
    configuracion.certificadosConfianza = dovecot.ficheroCertificados();
    // One active account on the local server, using the user name returned by crearBuzon.
    datos.tCuentas.insertar({{QStringLiteral("EMAIL"), usuario + QStringLiteral("@local")}, {QStringLiteral("POP3"), dovecot.servidor()},
        {QStringLiteral("USUARIO"), usuario}, {QStringLiteral("CONTRASENA"), clave}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
    {
        // This window ends with the block, before the third message arrives. The later window must
        // still treat messages 1 and 2 as seen and announce only the new one.
        TformMenuPrincipal ventana;
        ventana.show();
        // With the window on screen, the grid shows the mail: no notification.
        accion(ventana, "actComprobarEMail")->trigger();
        EXPECT_EQ(iconoBandeja(ventana)->mensajesMostrados(), 0);

        // Hidden in the tray: the same messages were seen already, so nothing.
        ventana.ocultarAplicacion();
        accion(ventana, "actComprobarEMail")->trigger();
        EXPECT_EQ(iconoBandeja(ventana)->mensajesMostrados(), 0);
        EXPECT_TRUE(iconoBandeja(ventana)->Hint().isEmpty());
    }
    // A new one arrives while the program is hidden in the tray.
    QFile llegada(dovecot.carpetaBuzon(usuario) + QStringLiteral("/new/1800000000.M9P1.velmoran"));
    ASSERT_TRUE(llegada.open(QIODevice::WriteOnly));
    llegada.write("Message-Id: <3@b>\r\nFrom: Eva <eva@x.es>\r\nSubject: Nuevo\r\n\r\ncuerpo\r\n");
    llegada.close();
    TformMenuPrincipal ventana;
    ventana.ocultarAplicacion();
    accion(ventana, "actComprobarEMail")->trigger();
    EXPECT_EQ(iconoBandeja(ventana)->mensajesMostrados(), 1);
    // The notice text is the count line, then the sender and subject of the single new message.
    EXPECT_EQ(iconoBandeja(ventana)->ultimoMensaje(), QStringLiteral("1 E-Mail nuevo\nEva <eva@x.es>: Nuevo"));
    // The tip shows only the count line.
    EXPECT_EQ(iconoBandeja(ventana)->Hint(), QStringLiteral("1 E-Mail nuevo"));
    accion(ventana, "actComprobarEMail")->trigger();
    EXPECT_EQ(iconoBandeja(ventana)->mensajesMostrados(), 1) << "a second check with the same messages notifies nothing";
    EXPECT_EQ(iconoBandeja(ventana)->Hint(), QStringLiteral("1 E-Mail nuevo")) << "still not seen";

    // Bringing the window back counts the new mail as seen.
    ventana.MostrarAplicacion();
    EXPECT_EQ(ventana.nuevosSinVer(), 0);
    md = nullptr;
}

TEST_F(Bandeja, SinBandejaLaVentanaNuncaDesaparece)
{
    ConBandeja bandeja(false);
    TformMenuPrincipal ventana;
    ventana.show();
    // Without a tray, minimising only minimises: the window stays visible and the icon stays
    // hidden.
    accion(ventana, "actMinimizar")->trigger();
    EXPECT_TRUE(ventana.isVisible());
    EXPECT_TRUE(ventana.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(accion(ventana, "actMinimizar")->isVisible());
    EXPECT_FALSE(iconoBandeja(ventana)->Visible());
    // Since the window never leaves the screen, it still counts as shown at start.
    EXPECT_TRUE(ventana.mostrarAlIniciar());
}

TEST_F(Bandeja, ArranqueMinimizado)
{
    // Minimizado=1 in the settings asks the program to start hidden.
    carpeta.escribirIni(QStringLiteral("[Programación]\nMinimizado=1\n").toUtf8());
    {
        ConBandeja bandeja(true);
        TformMenuPrincipal ventana;
        ventana.FormCreate();
        EXPECT_FALSE(ventana.mostrarAlIniciar());
        EXPECT_FALSE(ventana.isVisible());
        EXPECT_TRUE(iconoBandeja(ventana)->Visible());
    }
    {
        // With no tray the window starts minimised but is shown.
        ConBandeja bandeja(false);
        TformMenuPrincipal ventana;
        ventana.FormCreate();
        EXPECT_TRUE(ventana.mostrarAlIniciar());
        EXPECT_TRUE(ventana.windowState() & Qt::WindowMinimized);
        EXPECT_FALSE(iconoBandeja(ventana)->Visible());
    }
}

TEST_F(Bandeja, MenuDelIcono)
{
    TformMenuPrincipal ventana;
    // The icon's popup menu is listed as objectName=text entries, with "-" for each separator.
    QMenu* menu = iconoBandeja(ventana)->PopupMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("pMenu"));
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + QLatin1Char('=') + a->text());
    EXPECT_EQ(items, (QStringList{QStringLiteral("mnuMostrarAplicacion=Mostrar aplicación"), QStringLiteral("-"),
                         QStringLiteral("Comprobarahora1=Leer Todos\tCtrl+M"), QStringLiteral("Cancelar1=Cancelar"),
                         QStringLiteral("Guardarconfiguracin1=Guardar configuración"), QStringLiteral("-"),
                         QStringLiteral("Cerrar1=Cerrar")}));
    // The show action is the menu's default item and is drawn in bold.
    EXPECT_EQ(menu->defaultAction(), accion(ventana, "mnuMostrarAplicacion"));
    EXPECT_TRUE(accion(ventana, "mnuMostrarAplicacion")->font().bold());

    // The check items follow their actions.
    auto* comprobar = menu->findChild<QAction*>(QStringLiteral("Comprobarahora1"));
    ASSERT_NE(comprobar, nullptr);
    EXPECT_TRUE(comprobar->isEnabled());
    // Disabling the window's action also disables the menu item that mirrors it.
    accion(ventana, "actComprobarEMail")->setEnabled(false);
    EXPECT_FALSE(comprobar->isEnabled());
    accion(ventana, "actComprobarEMail")->setEnabled(true);
    // The action runs a real check: it needs a data module, even an empty one.
    Tmd datos;
    md = &datos;
    datos.abrirSQLite(carpeta.ruta(QStringLiteral("velmoran.db")));
    // Triggering the menu item fires the window's action exactly once.
    QSignalSpy disparos(accion(ventana, "actComprobarEMail"), &QAction::triggered);
    comprobar->trigger();
    EXPECT_EQ(disparos.count(), 1);
    // The pointer is cleared before datos goes out of scope.
    md = nullptr;
}

} // namespace

#include "test_bandeja.moc"
