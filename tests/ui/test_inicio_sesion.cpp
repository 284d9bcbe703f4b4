// The database login dialog, opened by conectarBD against a real MariaDB.
#include "core/Configuracion.h"
#include "core/Errores.h"
#include "core/FicheroIni.h"
#include "db/ConexionBD.h"
#include "support/EntornoPrueba.h"
#include "support/InterfazPrueba.h"
#include "support/ServidorMariaDB.h"
#include "support/ventanas/DialogosGuionVentanas.h"
#include "ui/sesion/TformIncioSesion.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class InicioSesion : public ::testing::Test {
protected:
    void SetUp() override
    {
        md = &datos;
        // Panel 1 starts with a known text, so any change the connection makes to it can be seen.
        paneles.establecerTextoPanel(1, QStringLiteral("anterior"));
    }
    // The pointer set in SetUp refers to a member that is destroyed with the fixture, so it is
    // cleared here.
    void TearDown() override { md = nullptr; }

    // Settings for the test MariaDB server.
    void configurarMariaDB()
    {
        ServidorMariaDB& s = ServidorMariaDB::instancia();
        // IF NOT EXISTS lets every test and every run reuse the same database instead of failing
        // when it already exists.
        s.administrar(QStringLiteral("CREATE DATABASE IF NOT EXISTS velmoran_conexion"));
        configuracion.tipoBDMySQL = true;
        configuracion.bdServidor = QStringLiteral("127.0.0.1");
        // The port comes from the running server and is stored as text, because the configuration
        // keeps it as a string.
        configuracion.bdPuerto = QString::number(s.puerto());
        configuracion.bdNombre = QStringLiteral("velmoran_conexion");
        configuracion.bdUsuario = s.usuario();
        configuracion.bdContrasena = s.contrasena();
    }

    CarpetaPrueba carpeta;
    DialogosGuionVentanas dialogos;
    InterfazPrueba paneles;
    Tmd datos;
};

TEST_F(InicioSesion, DialogoDeInicioRecuerdaAlUsuario)
{
    configurarMariaDB();
    configuracion.bdPedirUsuario = true;
    const QString contrasena = configuracion.bdContrasena;
    // With the stored password cleared, the connection can only succeed if the login dialog
    // supplies it; the handler types in the saved copy.
    configuracion.bdContrasena.clear();
    // Each handler is run when conectarBD shows the dialog, and its return value stands for the
    // dialog's result, so accepting through bAceptar lets the connection go ahead.
    dialogos.manejadores.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TformIncioSesion&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Inicio de sesión"));
        EXPECT_EQ(f.txtBD->text(), QStringLiteral("velmoran_conexion"));
        EXPECT_EQ(f.txtTipoBD->text(), QStringLiteral("MySQL"));
        EXPECT_FALSE(f.txtBD->isEnabled());
        EXPECT_EQ(f.txtContrasena->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(f.txtUsuario->text().isEmpty());
        f.txtUsuario->setText(QStringLiteral("velmoran"));
        f.txtContrasena->setText(contrasena);
        f.opRecordar->setChecked(true);
        f.bAceptar->click();
        return f.result();
    });
    conectarBD();
    EXPECT_TRUE(datos.conectado());
    // "Remember" is checked, yet the password bytes must not appear in the ini file; only the
    // remember flag is checked there.
    EXPECT_FALSE(carpeta.leerIni().contains(contrasena.toUtf8()));
    EXPECT_TRUE(leerINIBooleano(Seccion::conexion, QStringLiteral("Recordar usuario"), false));

    // The next time the dialog opens filled in; cancelling tries no connection at all.
    dialogos.manejadores.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TformIncioSesion&>(d);
        EXPECT_EQ(f.txtUsuario->text(), QStringLiteral("velmoran"));
        EXPECT_EQ(f.txtContrasena->text(), contrasena);
        EXPECT_TRUE(f.opRecordar->isChecked());
        // Escape rejects the dialog, so conectarBD is expected to throw ErrorBaseDatos with
        // textoInicioSesionCancelado rather than connect.
        QTest::keyClick(&f, Qt::Key_Escape);
        return f.result();
    });
    try {
        conectarBD();
        ADD_FAILURE() << "a cancelled login connects nothing";
    } catch (const ErrorBaseDatos& e) {
        EXPECT_EQ(e.mensaje(), textoInicioSesionCancelado);
    }
    EXPECT_FALSE(datos.conectado());
    // The remembered user name stays in the configuration after the cancelled attempt.
    EXPECT_EQ(configuracion.bdUsuario, QStringLiteral("velmoran"));
    // The panel still shows the text set by the first, successful connection and not the
    // "anterior" text from SetUp.
    EXPECT_EQ(paneles.textoPanel(1), QStringLiteral("mysql-4.1@127.0.0.1@velmoran")) << "a failed connection keeps the panel";
}

// Closing the dialog without accepting it is expected to connect anyway, with the user and
// password already in the settings.
TEST_F(InicioSesion, CerrarElDialogoConservaLosValoresDelFichero)
{
    configurarMariaDB();
    configuracion.bdPedirUsuario = true;
    dialogos.manejadores.push_back([](QDialog& d) {
        d.close();
        return d.result();
    });
    conectarBD();
    EXPECT_TRUE(datos.conectado());
    EXPECT_EQ(configuracion.bdUsuario, QStringLiteral("velmoran"));
}

} // namespace
