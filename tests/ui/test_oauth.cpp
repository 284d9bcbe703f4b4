// The OAuth 2.0 sign-in dialog: presets, the browser played by the test, and back to the password.
#include "ui/registros/TformCuentas.h"
#include "ui/registros/TformOAuth.h"

#include "check/ContrasenaLlavero.h"
#include "check/CuentaOAuth.h"
#include "config/MantenimientoRegistros.h"
#include "db/ConjuntoDatos.h"
#include "db/ConjuntosDatos.h"
#include "support/EntornoPrueba.h"
#include "support/LlaveroPrivado.h"
#include "support/ServidorAutorizacion.h"
#include "support/ventanas/DialogosGuionVentanas.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Stands in for the user's browser: what the dialog opens, the test's navigator follows.
class NavegadorPrueba : public QObject {
    Q_OBJECT
public:
    // The dialog's http URLs are handed to the slot named "abrir", so that slot must keep its
    // name. The destructor unregisters the handler so nothing calls a destroyed object.
    NavegadorPrueba() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "abrir"); }
    ~NavegadorPrueba() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    // This holds the response to the last opened page; it is only valid after abrir has run at
    // least once.
    std::future<QByteArray> pagina;
    int abiertas = 0;
public Q_SLOTS:
    void abrir(const QUrl& url)
    {
        // abiertas counts every URL the dialog opened, so the test can tell when no browser was
        // launched.
        ++abiertas;
        pagina = navegar(url);
    }
};

class DialogoOAuth : public PruebaBD {
protected:
    void SetUp() override
    {
        PruebaBD::SetUp();
        // The private keyring singleton is created at SetUp, after the database fixture is ready.
        LlaveroPrivado::instancia();
    }
    DialogosGuionVentanas guion;
};
// The suite runs only against SQLite.
INSTANTIATE_TEST_SUITE_P(Motores, DialogoOAuth, ::testing::Values(MotorBD::SQLite));

TEST_P(DialogoOAuth, iniciaSesionConElNavegadorYVuelveALaContrasena)
{
    ServidorAutorizacion autorizacion;
    NavegadorPrueba navegador;
    {
        TformOAuth f(QStringLiteral("pop.ejemplo.es:995"), QStringLiteral("ana"));
        EXPECT_FALSE(f.bUsarContrasena->isEnabled()) << "nothing to take back yet";
        // A preset fills the provider's published endpoints.
        f.cbProveedor->setCurrentIndex(1);
        f.cbProveedorChange();
        EXPECT_EQ(f.txtUrlToken->text(), proveedoresOAuth().first().urlToken);
        EXPECT_FALSE(f.txtAmbitos->text().isEmpty());
        // The client id no preset brings: named, with where it comes from, and no browser opened.
        EXPECT_FALSE(f.txtCliente->placeholderText().isEmpty());
        // With no client id, sign-in only warns once and moves focus to the client field; no page
        // is opened.
        f.bIniciarSesion->click();
        EXPECT_EQ(navegador.abiertas, 0);
        ASSERT_EQ(guion.registro.size(), 1);
        EXPECT_TRUE(guion.registro[0].startsWith(QStringLiteral("aviso: Falta el identificador de cliente.\n"))) << guion.registro[0].toStdString();
        EXPECT_TRUE(guion.registro[0].contains(QStringLiteral("consola de desarrolladores")));
        EXPECT_EQ(f.focusWidget(), f.txtCliente);
        // The log is cleared so the later check sees only the sign-in message.
        guion.registro.clear();

        // Both endpoints point at the local ServidorAutorizacion, so the whole exchange stays on
        // this machine.
        f.txtUrlAutorizacion->setText(autorizacion.url(QStringLiteral("/autorizar")));
        f.txtUrlToken->setText(autorizacion.url(QStringLiteral("/token")));
        f.txtCliente->setText(QStringLiteral("velmoran-pruebas"));
        f.bIniciarSesion->click();
        EXPECT_EQ(navegador.abiertas, 1);
        ASSERT_TRUE(navegador.pagina.valid());
        // The browser's page answered with HTTP 200, and the dialog then closed as accepted.
        EXPECT_TRUE(navegador.pagina.get().startsWith("HTTP/1.1 200"));
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_EQ(guion.registro, QStringList{QStringLiteral(
                                      "informacion: Sesión iniciada: ana entrará en pop.ejemplo.es:995 con OAuth 2.0 desde este equipo")});
    }
    // The block above destroyed the dialog, yet the account and its tokens are still readable, so
    // they were stored.
    const std::optional<CuentaOAuth> cuenta = leerCuentaOAuth(QStringLiteral("pop.ejemplo.es:995"), QStringLiteral("ana"));
    ASSERT_TRUE(cuenta);
    EXPECT_EQ(cuenta->cliente, QStringLiteral("velmoran-pruebas"));
    EXPECT_TRUE(leerTokensOAuth(*cuenta));

    // Opened again, it shows what is kept, and takes the account back to its password.
    TformOAuth f(QStringLiteral("pop.ejemplo.es:995"), QStringLiteral("ana"));
    EXPECT_EQ(f.txtCliente->text(), QStringLiteral("velmoran-pruebas"));
    ASSERT_TRUE(f.bUsarContrasena->isEnabled());
    // Asked first: No keeps the sign-in.
    guion.respuestas = {false, true};
    f.bUsarContrasena->click();
    EXPECT_TRUE(leerCuentaOAuth(QStringLiteral("pop.ejemplo.es:995"), QStringLiteral("ana")));
    f.bUsarContrasena->click();
    EXPECT_TRUE(guion.registro.last().startsWith(QStringLiteral("pregunta: ¿Olvidar el inicio de sesión de ana en pop.ejemplo.es:995?")));
    EXPECT_FALSE(leerCuentaOAuth(QStringLiteral("pop.ejemplo.es:995"), QStringLiteral("ana")));
    // The tokens are looked up with the account read before forgetting, and are gone as well.
    EXPECT_FALSE(leerTokensOAuth(*cuenta));
}

TEST_P(DialogoOAuth, elDialogoDeCuentasGuardaLaContrasenaEnElLlaveroYAbreElInicioDeSesion)
{
    datos->insertar(QStringLiteral("cuentas"), {{QStringLiteral("EMAIL"), QStringLiteral("ana@a.es")},
        {QStringLiteral("POP3"), QStringLiteral("pop.a.es")}, {QStringLiteral("USUARIO"), QStringLiteral("ana")},
        {QStringLiteral("CONTRASENA"), QStringLiteral("secreta")}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
    ConjuntoDatos& tCuentas = conjuntosMantenimiento().tCuentas;
    // Closing and reopening the set makes it read the row just inserted.
    tCuentas.cerrar();
    tCuentas.abrir();
    {
        TformCuentas f(tCuentas);
        // bLlavero empties the password field, and saving the record is what removes the password
        // from the cuentas row.
        f.bLlavero->click();
        EXPECT_EQ(f.DBEdit5->text(), QString());
        f.findChild<QAction*>(QStringLiteral("bGuardar"))->trigger();

        // The handler makes sure bOAuth opens formOAuth; it returns 0 to close it, and the empty
        // handler list afterwards shows it ran.
        guion.manejadores.push_back([](QDialog& d) {
            EXPECT_EQ(d.objectName(), QStringLiteral("formOAuth"));
            EXPECT_TRUE(d.findChild<QLabel*>() != nullptr);
            return 0;
        });
        f.bOAuth->click();
        EXPECT_TRUE(guion.manejadores.empty()) << "the sign-in dialog was opened";
    }
    tCuentas.cerrar();
    // The column holds no password now; the keyring does.
    EXPECT_EQ(valor(QStringLiteral("select CONTRASENA from cuentas")).toString(), QString());
    EXPECT_EQ(leerContrasenaLlavero(QStringLiteral("pop.a.es"), QStringLiteral("ana")), QStringLiteral("secreta"));
    EXPECT_EQ(guion.registro.value(0), QStringLiteral("informacion: Contraseña guardada en el llavero de este equipo; guarde "
                                                      "la cuenta para quitarla de la base de datos"));
}

} // namespace

#include "test_oauth.moc"
