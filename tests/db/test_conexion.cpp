/*
 * Tests `conectarBD`, which opens the database that the global `configuracion` describes. Each
 * test fills `configuracion` (or loads it from the test folder's INI), calls `conectarBD` and
 * checks four things: the engine chosen, the tables created, the text in status panel 1 and the
 * dialogs recorded by `DialogosGuion`. The fixture points the global `md` at its own `Tmd` and
 * seeds the panel with "anterior", which lets a failing connection show that it left the panel as
 * it was. One test reaches a real MariaDB server through the shared `ServidorMariaDB`; the others
 * fail on purpose against missing servers, closed ports or bad settings.
 */
#include "core/Configuracion.h"
#include "core/Errores.h"
#include "core/FicheroIni.h"
#include "core/Rutas.h"
#include "db/ConexionBD.h"
#include "db/Esquema.h"
#include "support/DialogosGuion.h"
#include "support/EntornoPrueba.h"
#include "support/InterfazPrueba.h"
#include "support/PuertoCerrado.h"
#include "support/ServidorMariaDB.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

class ConectarBD : public ::testing::Test {
protected:
    void SetUp() override
    {
        // `md` holds the address of `datos`, which dies with the fixture, so `TearDown` clears it
        // again.
        md = &datos;
        paneles.establecerTextoPanel(1, QStringLiteral("anterior"));
    }
    void TearDown() override { md = nullptr; }

    // Settings for the test MariaDB server.
    void configurarMariaDB()
    {
        // The server is shared by the test run; creating the database only if it is missing lets
        // the test run more than once.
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
    // The second connection must not recreate the tables, or the "sigue" row would be gone.
    conectarBD();
    QSqlQuery q = datos.consultar(QStringLiteral("select TEXTO from log"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("sigue"));
}

// Only a user is set and no server. The error is raised once for the caller to report, no dialog
// is shown, and the panel reads "mysql-4.1@@u": protocol, empty server, user.
TEST_F(ConectarBD, SinServidorLoDiceUnaVezYMuestraLaDescripcion)
{
    configuracion.tipoBDMySQL = true;
    configuracion.bdUsuario = QStringLiteral("u");
    // Raised for the caller to report, once: no connection is no success.
    try {
        conectarBD();
        ADD_FAILURE() << "no database without a server";
    } catch (const ErrorBaseDatos& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("Debe configurar el tipo de base de datos al que se conectará."));
    }
    EXPECT_TRUE(dialogos.registro.isEmpty());
    EXPECT_EQ(paneles.textoPanel(1), QStringLiteral("mysql-4.1@@u"));
    EXPECT_FALSE(datos.conectado());
}

TEST_F(ConectarBD, PedirUsuarioSinUsuarioGuardadoMuestraElDialogo)
{
    // A set-up that asks for the user at every start stores none: the login dialog asks it.
    configuracion.tipoBDMySQL = true;
    // Asking for the user at each start makes `conectarBD` open the login dialog, whose scripted
    // answer fills in "ana" before the connection on port 1 fails.
    configuracion.bdPedirUsuario = true;
    configuracion.bdServidor = QStringLiteral("127.0.0.1");
    configuracion.bdPuerto = QStringLiteral("1");
    QString pedido;
    dialogos.inicioSesion = [&](const QString&, const QString&) {
        pedido = QStringLiteral("sí");
        configuracion.bdUsuario = QStringLiteral("ana");
    };
    EXPECT_THROW(conectarBD(), ErrorBaseDatos) << "nothing listens on port 1";
    EXPECT_EQ(dialogos.registro, QStringList{QStringLiteral("dialogo: formIncioSesion")});
    EXPECT_EQ(pedido, QStringLiteral("sí"));
}

TEST_F(ConectarBD, FallosConMensajeClaroYPanelIntacto)
{
    // The closed port is held by `cerrado` for the length of the test, so the third case gets a
    // refused connection.
    const PuertoCerrado cerrado;
    const int puertoCerrado = cerrado.puerto();

    struct Caso {
        QString protocolo;
        QString puerto;
        QString mensaje; // empty: any message
        bool claseControlador;
    };
    // The cases are a port with a letter "o" in place of a zero, an unknown protocol and a closed
    // port. An empty `mensaje` accepts any non-empty text.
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
        // After each failure the panel still reads "anterior" and nothing stays connected.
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
    // The test is skipped where the Oracle driver exists, since the error it expects could not
    // happen there.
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

} // namespace
