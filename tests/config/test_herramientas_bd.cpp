// The database set-up tools against a real MariaDB, and the script splitter.
#include "config/HerramientasBD.h"

#include "core/Errores.h"
#include "core/Rutas.h"
#include "db/ConexionBD.h"
#include "support/DialogosGuion.h"
#include "support/EntornoPrueba.h"
#include "support/ServidorMariaDB.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// The warning asked before any script runs, as the dialog records it: kind, then text.
const QString preguntaScript = QStringLiteral(
    "pregunta: ATENCIÓN: va a ejecutar un fichero de Script, éste puede incluir eliminaciones de tablas ya existentes "
    "y SUS DATOS (en caso de que existan).\n\n¿Está seguro que desea continuar?");
const QString exitoScript = QStringLiteral("informacion: El script se ha ejecutado correctamente.");
const QString exitoConexion = QStringLiteral("informacion: La conexión se ha realizado con éxito.");

TEST(DividirScript, CortaEnPuntoYComaFueraDeTextoYComentarios)
{
    // Cases for dividirScript: split on ';' except inside quotes, backticks and comments, and drop
    // empty statements. A doubled quote or a backslash escape stays inside the string. "--"
    // directly followed by a digit is not a comment. Line comments are dropped, while a block
    // comment before a statement stays in it. An unclosed quote keeps the rest, ';' included.
    const struct {
        const char* script;
        QStringList sentencias;
    } casos[] = {
        {"select 1; select 2;", {"select 1", "select 2"}},
        {"select 1", {"select 1"}},
        {"select 1;;\n ; \n", {"select 1"}},
        {"insert into t values ('a;b');", {"insert into t values ('a;b')"}},
        {"insert into t values (\"a;b\");", {"insert into t values (\"a;b\")"}},
        {"insert into t values ('it''s;', 'x');", {"insert into t values ('it''s;', 'x')"}},
        {"insert into t values ('a\\';b');select 2;", {"insert into t values ('a\\';b')", "select 2"}},
        {"create table `a;b` (x int);", {"create table `a;b` (x int)"}},
        {"-- first; comment\nselect 1; -- last; one", {"select 1"}},
        {"# hash; comment\nselect 1;", {"select 1"}},
        {"select 5--3;", {"select 5--3"}},
        {"/* a; b */ select 1;", {"/* a; b */ select 1"}},
        {"/* only a comment; */\n", {}},
        {"/*!40101 SET NAMES utf8 */;", {"/*!40101 SET NAMES utf8 */"}},
        {"select 'unterminated;", {"select 'unterminated;"}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(dividirScript(QString::fromUtf8(c.script)), c.sentencias) << c.script;
}

class HerramientasBD : public ::testing::Test {
protected:
    // Connects to the shared MariaDB server with its own credentials; each test sets nombreBD
    // where it needs a database. The pointer set here is reset in TearDown, before datos is
    // destroyed with the fixture.
    void SetUp() override
    {
        md = &datos;
        ServidorMariaDB& s = ServidorMariaDB::instancia();
        conexion.servidor = QStringLiteral("127.0.0.1");
        conexion.puerto = QString::number(s.puerto());
        conexion.protocolo = QStringLiteral("mysql-4.1");
        conexion.usuario = s.usuario();
        conexion.contrasena = s.contrasena();
    }
    void TearDown() override { md = nullptr; }

    // Writes the text as UTF-8 under the test folder and returns the full path. It throws rather
    // than go on without the file.
    QString script(const QString& nombre, const QString& texto) const
    {
        const QString ruta = carpeta.ruta(nombre);
        QFile f(ruta);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the test script");
        f.write(texto.toUtf8());
        return ruta;
    }

    // Rows of a one-value query, read as the administrator would, on a connection of the test.
    QStringList columna(const QString& sql) const
    {
        QStringList r;
        {
            ServidorMariaDB& s = ServidorMariaDB::instancia();
            QSqlDatabase bd = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("prueba_herramientas"));
            bd.setHostName(QStringLiteral("127.0.0.1"));
            bd.setPort(s.puerto());
            bd.setUserName(s.usuario());
            bd.setPassword(s.contrasena());
            EXPECT_TRUE(bd.open());
            QSqlQuery q(bd);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
            while (q.next())
                r << q.value(0).toString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("prueba_herramientas"));
        return r;
    }

    CarpetaPrueba carpeta;
    DialogosGuion dialogos;
    Tmd datos;
    DatosConexionScript conexion;
};

TEST_F(HerramientasBD, ProbarConUnaBaseQueNoExisteEsUnExito)
{
    // Testing against a database that does not exist still counts as success, and no connection is
    // left open afterwards.
    conexion.nombreBD = QStringLiteral("velmoran_no_existe");
    EXPECT_TRUE(probarConexionBD(conexion));
    EXPECT_EQ(dialogos.registro, QStringList{exitoConexion});
    EXPECT_FALSE(datos.bdScript().isOpen());
    EXPECT_FALSE(datos.conectado());
}

TEST_F(HerramientasBD, CredencialesIncorrectasMuestranElErrorDelServidor)
{
    // The server's own refusal text reaches the error dialog.
    conexion.contrasena = QStringLiteral("no-es-esta");
    EXPECT_FALSE(probarConexionBD(conexion));
    ASSERT_EQ(dialogos.registro.size(), 1);
    EXPECT_TRUE(dialogos.registro[0].startsWith(QStringLiteral("error: "))) << dialogos.registro[0].toStdString();
    EXPECT_TRUE(dialogos.registro[0].contains(QStringLiteral("Access denied"))) << dialogos.registro[0].toStdString();
}

TEST_F(HerramientasBD, UnPuertoOProtocoloNoValidoSeMuestra)
{
    // A bad port is reported with the same integer message the settings dialog uses, and an
    // unknown protocol is named in the error.
    conexion.puerto = QStringLiteral("33o6");
    EXPECT_FALSE(probarConexionBD(conexion));
    conexion.puerto = QStringLiteral("3306");
    conexion.protocolo = QStringLiteral("postgres");
    EXPECT_FALSE(probarConexionBD(conexion));
    EXPECT_EQ(dialogos.registro, (QStringList{QStringLiteral("error: '33o6' no es un valor entero válido"),
                                     QStringLiteral("error: Protocolo de base de datos desconocido: postgres")}));
}

TEST_F(HerramientasBD, PedirUsuarioTomaLoQueDejaElDialogoDeInicio)
{
    // With pedirUsuario set, the login dialog is shown with the database name and the type
    // "MySQL". The credentials accepted there are used instead of conexion.usuario.
    conexion.pedirUsuario = true;
    conexion.nombreBD = QStringLiteral("velmoran_pedir");
    conexion.usuario = QStringLiteral("no-se-usa");
    ServidorMariaDB& s = ServidorMariaDB::instancia();
    QStringList mostrados;
    dialogos.inicioSesion = [&](const QString& nombreBD, const QString& tipo) {
        mostrados << nombreBD + QLatin1Char('/') + tipo;
        aceptarInicioSesion(s.usuario(), s.contrasena(), false);
    };
    EXPECT_TRUE(probarConexionBD(conexion));
    EXPECT_EQ(mostrados, QStringList{QStringLiteral("velmoran_pedir/MySQL")});

    // Cancelled: nothing is tried, and it says so.
    dialogos.inicioSesion = [](const QString&, const QString&) { cancelarInicioSesion(); };
    dialogos.registro.clear();
    EXPECT_FALSE(probarConexionBD(conexion));
    ASSERT_EQ(dialogos.registro.size(), 2);
    EXPECT_TRUE(dialogos.registro[1].contains(textoInicioSesionCancelado)) << dialogos.registro[1].toStdString();
}

TEST_F(HerramientasBD, ElScriptPropioCreaLasTreceTablas)
{
    // The script is written under Scripts in the program folder and run against a freshly created
    // database after the warning is answered yes. Table names are compared in lower case and
    // sorted.
    ServidorMariaDB::instancia().crearBD(QStringLiteral("velmoran_propio"));
    conexion.nombreBD = QStringLiteral("velmoran_propio");
    const QString propio = prepararScriptPropio();
    EXPECT_EQ(propio, Rutas::carpeta() + QStringLiteral("Scripts/creación tablas MySQL - Velmoran.sql"));
    dialogos.respuestas = {true};

    EXPECT_TRUE(ejecutarScriptBD(conexion, propio));
    EXPECT_EQ(dialogos.registro, (QStringList{preguntaScript, exitoScript}));
    EXPECT_EQ(columna(QStringLiteral("select lower(table_name) from information_schema.tables "
                                     "where table_schema = 'velmoran_propio' order by 1")),
        (QStringList{"aplicacionregla", "aplicacionreglaalm", "asuntoconfianza", "confianza", "criteriosspam", "criteriosspamalm", "cuentas",
            "historico", "historicoalm", "historicolog", "identidadrecibidos", "log", "oauthcuentas", "puntuacionaprendidos", "puntuacionrecibidos",
            "puntuaciontokens", "recibidos", "servidorespop"}));
}

TEST_F(HerramientasBD, ElScriptPropioSeEscribeUnaVezDesdeLaCopiaInterna)
{
    // The first call writes the built-in resource copy byte for byte.
    const QString ruta = prepararScriptPropio();
    QFile interno(QStringLiteral(":/sql/mysql.sql"));
    ASSERT_TRUE(interno.open(QIODevice::ReadOnly));
    QFile escrito(ruta);
    ASSERT_TRUE(escrito.open(QIODevice::ReadOnly));
    EXPECT_EQ(escrito.readAll(), interno.readAll());
    escrito.close();

    // A copy the user changed stays as it is.
    script(carpetaScriptPropio + QLatin1Char('/') + nombreScriptPropio, QStringLiteral("-- mío\n"));
    EXPECT_EQ(prepararScriptPropio(), ruta);
    ASSERT_TRUE(escrito.open(QIODevice::ReadOnly));
    EXPECT_EQ(escrito.readAll(), QByteArray("-- mío\n"));
}

TEST_F(HerramientasBD, LaPrimeraSentenciaRechazadaParaElScript)
{
    ServidorMariaDB::instancia().crearBD(QStringLiteral("velmoran_fallo"));
    // The script picks its database with "use", so nombreBD is left unset. It stops at the first
    // rejected statement: the row before it stays, the one after it is never inserted, and the
    // error names the missing table.
    const QString fichero = script(QStringLiteral("fallo.sql"),
        QStringLiteral("use velmoran_fallo;\n"
                       "create table uno (x int);\n"
                       "insert into uno values (1);\n"
                       "insert into no_existe values (2);\n"
                       "insert into uno values (3);\n"));
    dialogos.respuestas = {true};

    EXPECT_FALSE(ejecutarScriptBD(conexion, fichero));
    ASSERT_EQ(dialogos.registro.size(), 2);
    EXPECT_EQ(dialogos.registro[0], preguntaScript);
    EXPECT_TRUE(dialogos.registro[1].startsWith(QStringLiteral("error: "))) << dialogos.registro[1].toStdString();
    EXPECT_TRUE(dialogos.registro[1].contains(QStringLiteral("no_existe"))) << dialogos.registro[1].toStdString();
    EXPECT_EQ(columna(QStringLiteral("select x from velmoran_fallo.uno")), QStringList{"1"});
}

TEST_F(HerramientasBD, UnPuntoYComaEntreComillasEsParteDeLaSentencia)
{
    ServidorMariaDB::instancia().crearBD(QStringLiteral("velmoran_comillas"));
    conexion.nombreBD = QStringLiteral("velmoran_comillas");
    // Semicolons and comment markers inside string literals must reach the server unchanged, while
    // the real comments around them do not split the statements.
    const QString fichero = script(QStringLiteral("comillas.sql"),
        QStringLiteral("-- a comment; with a semicolon\n"
                       "create table t (v varchar(50));\n"
                       "insert into t values ('a;b -- c'), (\"d;e\"); /* f; g */\n"));
    dialogos.respuestas = {true};

    EXPECT_TRUE(ejecutarScriptBD(conexion, fichero));
    EXPECT_EQ(dialogos.registro, (QStringList{preguntaScript, exitoScript}));
    EXPECT_EQ(columna(QStringLiteral("select v from velmoran_comillas.t order by v")),
        (QStringList{"a;b -- c", "d;e"}));
}

TEST_F(HerramientasBD, NoOUnFicheroQueNoExisteNoEjecutanNada)
{
    ServidorMariaDB::instancia().crearBD(QStringLiteral("velmoran_nada"));
    const QString fichero =
        script(QStringLiteral("nada.sql"), QStringLiteral("create table velmoran_nada.t (x int);\n"));

    // Answering no ends the run after the warning alone.
    dialogos.respuestas = {false};
    EXPECT_FALSE(ejecutarScriptBD(conexion, fichero));
    EXPECT_EQ(dialogos.registro, QStringList{preguntaScript});

    dialogos.registro.clear();
    dialogos.respuestas = {true};
    // A missing file is only found out after the warning has been confirmed.
    EXPECT_FALSE(ejecutarScriptBD(conexion, carpeta.ruta(QStringLiteral("no-existe.sql"))));
    EXPECT_EQ(dialogos.registro,
        (QStringList{preguntaScript, QStringLiteral("aviso: El fichero de script SQL seleccionado no existe.")}));

    // There, but not a file that can be read.
    dialogos.registro.clear();
    dialogos.respuestas = {true};
    // The folder's own path exists but cannot be read as a file, which gives a read error and not
    // the "does not exist" warning.
    EXPECT_FALSE(ejecutarScriptBD(conexion, carpeta.ruta(QString())));
    ASSERT_EQ(dialogos.registro.size(), 2);
    EXPECT_TRUE(dialogos.registro[1].startsWith(QStringLiteral("error: No se puede leer el fichero ")))
        << dialogos.registro[1].toStdString();

    // None of the three attempts created anything in the database.
    EXPECT_TRUE(columna(QStringLiteral("select table_name from information_schema.tables "
                                       "where table_schema = 'velmoran_nada'"))
                    .isEmpty());
}

TEST_F(HerramientasBD, EjecutarUsaElServidorYElPuertoQueMuestraElDialogo)
{
    ServidorMariaDB::instancia().crearBD(QStringLiteral("velmoran_puerto"));
    ASSERT_TRUE(probarConexionBD(conexion));
    const QString fichero =
        script(QStringLiteral("puerto.sql"), QStringLiteral("create table velmoran_puerto.t (x int);\n"));

    // After a good test, a port on screen where nothing listens: the run goes there and fails.
    conexion.puerto = QStringLiteral("1");
    dialogos.registro.clear();
    dialogos.respuestas = {true};
    EXPECT_FALSE(ejecutarScriptBD(conexion, fichero));
    ASSERT_EQ(dialogos.registro.size(), 2);
    EXPECT_TRUE(dialogos.registro[1].startsWith(QStringLiteral("error: "))) << dialogos.registro[1].toStdString();
    EXPECT_TRUE(columna(QStringLiteral("select table_name from information_schema.tables "
                                       "where table_schema = 'velmoran_puerto'"))
                    .isEmpty());
}

} // namespace
