#include "core/Configuracion.h"
#include "core/Errores.h"
#include "core/FicheroIni.h"
#include "core/Rutas.h"
#include "db/ConexionBD.h"
#include "db/Esquema.h"
#include "db/FormInicioSesion.h"
#include "support/DialogosGuion.h"
#include "support/EntornoPrueba.h"
#include "support/InterfazPrueba.h"
#include "support/ServidorMariaDB.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTest>

namespace {

class ConectarBD : public ::testing::Test {
protected:
    void SetUp() override
    {
        md = &datos;
        paneles.establecerTextoPanel(1, QStringLiteral("anterior"));
    }
    void TearDown() override { md = nullptr; }

    // Settings for the test MariaDB server.
    void configurarMariaDB()
    {
        ServidorMariaDB& s = ServidorMariaDB::instancia();
        s.administrar(QStringLiteral("CREATE DATABASE IF NOT EXISTS velmoran_conexion"));
        configuracion.tipoBDMySQL = true;
        configuracion.bdServidor = QStringLiteral("127.0.0.1");
        configuracion.bdPuerto = QString::number(s.puerto());
        configuracion.bdNombre = QStringLiteral("velmoran_conexion");
        configuracion.bdUsuario = s.usuario();
        configuracion.bdContrasena = s.contrasena();
    }

    CarpetaPrueba carpeta;
    DialogosGuion dialogos;
    InterfazPrueba paneles;
    Tmd datos;
};

TEST_F(ConectarBD, PorDefectoUsaLaBaseLocalYCreaSusTablas)
{
    cargarConfiguracion();
    conectarBD();
    EXPECT_TRUE(dialogos.registro.isEmpty());
    EXPECT_EQ(datos.motor(), MotorBD::SQLite);
    const QString fichero = Rutas::ficheroBDLocal();
    EXPECT_TRUE(fichero.endsWith(QStringLiteral("/velmoran.db")));
    EXPECT_EQ(paneles.textoPanel(1), QStringLiteral("sqlite@") + fichero + QStringLiteral("@"));
    for (const Tabla& t : Esquema::tablas())
        EXPECT_TRUE(datos.bd().tables().contains(t.nombre)) << t.nombre.toStdString();
    EXPECT_EQ(QFileInfo(fichero).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // Connecting again keeps what is there.
    datos.tLog.insertar({{QStringLiteral("TEXTO"), QStringLiteral("sigue")}});
    conectarBD();
    QSqlQuery q = datos.consultar(QStringLiteral("select TEXTO from log"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("sigue"));
}

TEST_F(ConectarBD, SinServidorAvisaUnaVezYMuestraLaDescripcion)
{
    configuracion.tipoBDMySQL = true;
    configuracion.bdUsuario = QStringLiteral("u");
    conectarBD();
    EXPECT_EQ(dialogos.registro, QStringList{QStringLiteral("aviso: Debe configurar el tipo de base de datos al que se conectará.")});
    EXPECT_EQ(paneles.textoPanel(1), QStringLiteral("mysql-4.1@@u"));
    EXPECT_FALSE(datos.conectado());
}

TEST_F(ConectarBD, PedirUsuarioSinUsuarioGuardadoAvisaSinDialogo)
{
    configuracion.tipoBDMySQL = true;
    configuracion.bdPedirUsuario = true;
    configuracion.bdServidor = QStringLiteral("127.0.0.1");
    conectarBD();
    EXPECT_EQ(dialogos.registro, QStringList{QStringLiteral("aviso: Debe configurar el tipo de base de datos al que se conectará.")});
}

TEST_F(ConectarBD, FallosConMensajeClaroYPanelIntacto)
{
    QTcpServer cerrado;
    cerrado.listen(QHostAddress::LocalHost, 0);
    const int puertoCerrado = cerrado.serverPort();
    cerrado.close();

    struct Caso {
        QString protocolo;
        QString puerto;
        QString mensaje; // empty: any message
        bool claseControlador;
    };
    const Caso casos[] = {
        {QStringLiteral("mysql-4.1"), QStringLiteral("33o6"), QStringLiteral("'33o6' no es un valor entero válido"), false},
        {QStringLiteral("postgres"), QStringLiteral("5432"), QStringLiteral("Protocolo de base de datos desconocido: postgres"), false},
        {QStringLiteral("mysql-4.1"), QString::number(puertoCerrado), QString(), false},
    };
    for (const Caso& c : casos) {
        configuracion.tipoBDMySQL = true;
        configuracion.bdServidor = QStringLiteral("127.0.0.1");
        configuracion.bdUsuario = QStringLiteral("u");
        configuracion.bdProtocolo = c.protocolo;
        configuracion.bdPuerto = c.puerto;
        try {
            conectarBD();
            ADD_FAILURE() << "no error for " << c.protocolo.toStdString();
        } catch (const ErrorVelmoran& e) {
            if (!c.mensaje.isEmpty())
                EXPECT_EQ(e.mensaje(), c.mensaje);
            else
                EXPECT_FALSE(e.mensaje().isEmpty());
        }
        EXPECT_EQ(paneles.textoPanel(1), QStringLiteral("anterior"));
        EXPECT_FALSE(datos.conectado());
    }
}

TEST_F(ConectarBD, OracleSinControladorLoDice)
{
    configuracion.tipoBDMySQL = true;
    configuracion.bdServidor = QStringLiteral("127.0.0.1");
    configuracion.bdUsuario = QStringLiteral("u");
    configuracion.bdProtocolo = QStringLiteral("oracle-9i");
    configuracion.bdPuerto = QStringLiteral("1521");
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")))
        GTEST_SKIP() << "this machine has the Oracle driver";
    try {
        conectarBD();
        FAIL();
    } catch (const ErrorControladorBD& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("El controlador de base de datos QOCI no está disponible en este equipo"));
    }
}

TEST_F(ConectarBD, MariaDBConecta)
{
    configurarMariaDB();
    conectarBD();
    EXPECT_EQ(datos.motor(), MotorBD::MySQL);
    EXPECT_TRUE(datos.conectado());
    EXPECT_EQ(paneles.textoPanel(1), QStringLiteral("mysql-4.1@127.0.0.1@velmoran"));
    EXPECT_TRUE(dialogos.registro.isEmpty());
}

TEST_F(ConectarBD, DialogoDeInicioRecuerdaAlUsuario)
{
    configurarMariaDB();
    configuracion.bdPedirUsuario = true;
    const QString contrasena = configuracion.bdContrasena;
    configuracion.bdContrasena.clear();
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
    EXPECT_FALSE(carpeta.leerIni().contains(contrasena.toUtf8()));
    EXPECT_TRUE(leerINIBooleano(Seccion::conexion, QStringLiteral("Recordar usuario"), false));

    // The next time the dialog opens filled in; cancelling leaves the placeholders.
    dialogos.manejadores.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TformIncioSesion&>(d);
        EXPECT_EQ(f.txtUsuario->text(), QStringLiteral("velmoran"));
        EXPECT_EQ(f.txtContrasena->text(), contrasena);
        EXPECT_TRUE(f.opRecordar->isChecked());
        QTest::keyClick(&f, Qt::Key_Escape);
        return f.result();
    });
    EXPECT_THROW(conectarBD(), ErrorBaseDatos);
    EXPECT_EQ(configuracion.bdUsuario, QStringLiteral("___"));
    EXPECT_EQ(configuracion.bdContrasena, QStringLiteral("_"));
    EXPECT_EQ(paneles.textoPanel(1), QStringLiteral("mysql-4.1@127.0.0.1@velmoran")) << "a failed connection keeps the panel";
}

TEST_F(ConectarBD, CerrarElDialogoConservaLosValoresDelFichero)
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
