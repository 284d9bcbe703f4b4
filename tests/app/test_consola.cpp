// The real executable with --comprobar and no display, against Dovecot and both databases.
#include "check/BloqueoComprobacion.h"
#include "check/CicloComprobacion.h"
#include "check/SesionCorreo.h"
#include "core/Configuracion.h"
#include "core/Rutas.h"
#include "support/EntornoPrueba.h"
#include "support/GuionPOP3.h"
#include "support/ProgramaSinPantalla.h"
#include "support/ServidorDovecot.h"
#include "support/ServidorMariaDB.h"
#include "support/ServidorPOP3Guion.h"
#include "support/VentanaPrueba.h"
#include "spam/Puntuacion.h"

#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <csignal>
#include <vector>

namespace {

// The password every Dovecot mailbox is created with; cuenta() also stores it for the account
// unless a test passes another one.
const QString clave = QStringLiteral("clave-Consola-1");

// Builds one raw message with CRLF line ends. arg() fills %1 with the sender, %2 with the subject
// and %3 with the Message-Id, in that order, even though %3 appears first in the text. The result
// is encoded as UTF-8, so the accented subject of the third sample keeps its bytes.
QByteArray mensaje(const QString& desde, const QString& asunto, const QString& id)
{
    return QStringLiteral("Received: from mx (mx [192.0.2.7]) by local\r\nMessage-Id: <%3>\r\n"
                          "Date: Mon, 21 Jun 2010 12:00:00 +0000\r\nFrom: %1\r\nSubject: %2\r\n\r\ncuerpo\r\n")
        .arg(desde, asunto, id)
        .toUtf8();
}

// Three sample messages with distinct Message-Ids. Only the second one's sender matches the spam
// rule that SetUp inserts, so a full check of this mailbox reads 3 messages and finds 1 spam.
const QList<QByteArray> buzon{mensaje(QStringLiteral("ana@a.es"), QStringLiteral("hola"), QStringLiteral("1@a")),
    mensaje(QStringLiteral("spam@oferta.com"), QStringLiteral("gane dinero"), QStringLiteral("2@a")),
    mensaje(QStringLiteral("luis@b.es"), QStringLiteral("reunión"), QStringLiteral("3@a"))};

using Resultado = ResultadoPrograma;

// The program copied into a folder of its own, so its settings and database sit beside it.
class Consola : public PruebaBD {
protected:
    // The order matters. The executable is copied and registered with Rutas before the database is
    // opened, because in SQLite mode the database is the file beside that copy. The INI is written
    // before cargarConfiguracion() reads it. The spam rule goes in last, into the same database
    // the child will open.
    void SetUp() override
    {
        PruebaBD::SetUp();
        ejecutable = carpeta->ruta(QStringLiteral("velmoran"));
        // QFile::copy refuses to overwrite an existing file, so a failed copy stops the fixture
        // here instead of running an older program.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORAN_EJECUTABLE), ejecutable));
        Rutas::establecerEjecutable(ejecutable);
        // The test server's throw-away authority, trusted through the settings.
        QFile ca(carpeta->ruta(QStringLiteral("ca.pem")));
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        // Every certificate the Dovecot instance reports goes into one PEM file. The INI then
        // names that file, so the child accepts the server's TLS certificate.
        for (const QSslCertificate& c : dovecot().certificados())
            ca.write(c.toPem());
        ca.close();
        // Spam checking and spam deletion are both on, so a matching message is removed from the
        // server. The CA path is appended as raw UTF-8 bytes.
        QByteArray ini = "[Spam]\nComprobar Spam=1\nEliminar Spam=1\n[Guardar log]\nErrores no importante=1\n"
                         "[Opciones generales]\nCertificados de confianza="
            + carpeta->ruta(QStringLiteral("ca.pem")).toUtf8() + "\n";
        // With SQLite, the test's own connection opens the same file the program will use. With
        // MariaDB, the child receives the shared server's port, database name and user through the
        // INI, and the password is stored there after cifrarContrasena with claveCifrado rather
        // than in the clear.
        if (GetParam() == MotorBD::SQLite) {
            // The program's own embedded database is the file beside the executable.
            datos->abrirSQLite(Rutas::ficheroBDLocal());
        } else {
            ServidorMariaDB& s = ServidorMariaDB::instancia();
            ini += QStringLiteral("[Base de datos]\nTipo BD MySQL=1\nTipo BD MySQL - Servidor=127.0.0.1\n"
                                  "Tipo BD MySQL - Puerto=%1\nTipo BD MySQL - Nombre BD=%2\nTipo BD MySQL - Usuario=%3\n"
                                  "Tipo BD MySQL - Contraseña=%4\n")
                       .arg(s.puerto())
                       .arg(datos->bd().databaseName(), s.usuario(), cifrarContrasena(s.contrasena(), claveCifrado))
                       .toUtf8();
        }
        carpeta->escribirIni(ini);
        // Runs only after escribirIni, so it reads the settings just written.
        cargarConfiguracion();
        datos->tCriteriosSpam.insertar({{QStringLiteral("TIPO"), QStringLiteral("DESDE")},
            {QStringLiteral("DATO"), QStringLiteral("spam@oferta.com")}, {QStringLiteral("OPERADOR"), QStringLiteral("EXACTA")},
            {QStringLiteral("ACTIVO"), QStringLiteral("S")}});
    }
    static ServidorDovecot& dovecot() { return ServidorDovecot::instancia(); }

    // Creates a fresh Dovecot mailbox holding the three sample messages and registers it as an
    // active account. An empty servidor means the Dovecot address, while another value points the
    // account elsewhere even though the mailbox still exists. Returns the generated user name,
    // which tests use to count what is left in the mailbox.
    QString cuenta(const QString& servidor = {}, const QString& contrasena = clave)
    {
        const QString usuario = dovecot().crearBuzon(clave, buzon);
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), usuario + QStringLiteral("@local")},
            {QStringLiteral("POP3"), servidor.isEmpty() ? dovecot().servidor() : servidor}, {QStringLiteral("USUARIO"), usuario},
            {QStringLiteral("CONTRASENA"), contrasena}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
        return usuario;
    }

    // Starts the copied executable in an environment without a display. The caller owns the
    // returned process.
    QProcess* lanzar(const QStringList& argumentos) { return lanzarSinPantalla(ejecutable, argumentos); }
    // Waits for the run to end and collects its status, stdout and stderr. The unique_ptr deletes
    // the process once terminarPrograma has returned.
    Resultado ejecutar(const QStringList& argumentos)
    {
        std::unique_ptr<QProcess> p(lanzar(argumentos));
        return terminarPrograma(*p);
    }
    // Each recibidos row in insertion order, flattened to DESDE|ASUNTO|SPAM|TIPOREGLA|ELIMINADO,
    // so whole runs can be compared as two lists.
    QStringList filas() const
    {
        QStringList r;
        QSqlQuery q = datos->consultar(QStringLiteral("select DESDE, ASUNTO, SPAM, TIPOREGLA, ELIMINADO from recibidos order by IDAUTO"));
        while (q.next())
            r << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                     q.value(4).toString()}
                     .join(QLatin1Char('|'));
        return r;
    }

    QString ejecutable;
};
// Instantiates each test of the fixture once per database engine; GetParam() tells a run which
// engine it has.
VELMORAN_EN_AMBOS_MOTORES(Consola);

TEST_P(Consola, ComprobarHaceLoMismoQueLaVentana)
{
    const QString usuario = cuenta();
    // With --detalle the output is expected to carry per-message text such as the spam's subject,
    // not only counts.
    const Resultado r = ejecutar({QStringLiteral("--comprobar"), QStringLiteral("--detalle")});
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    // 3 messages read, 1 judged spam by the single rule, and that 1 deleted.
    EXPECT_TRUE(r.salida.contains(QStringLiteral("Nº de E-Mail de %1 en %2: 3  |  Calificados como Spam: 1 - eliminados: 1")
                                      .arg(usuario, dovecot().servidor())))
        << r.salida.toStdString();
    EXPECT_TRUE(r.salida.contains(QStringLiteral("gane dinero")));
    EXPECT_TRUE(r.salida.trimmed().endsWith(QStringLiteral("Nº de E-Mail Total: 3")));
    // 3 messages minus the deleted spam leaves 2, and the server only drops the message once the
    // session is closed with QUIT.
    EXPECT_EQ(dovecot().mensajesEnBuzon(usuario), 2) << "the spam was deleted and the session ended with QUIT";
    const QStringList deLaConsola = filas();
    ASSERT_EQ(deLaConsola.size(), 3);

    // The same mailbox checked by the cycle the window runs gives the same rows.
    datos->ejecutar(QStringLiteral("delete from cuentas"));
    // Only the accounts are cleared. cuenta() then makes a new mailbox with the same three
    // messages under a new account, so the window's cycle gets the input the console got.
    cuenta();
    VentanaPrueba ventana;
    SesionCorreo sesion;
    // The cycle runs inside this process, so the test's CA certificates are given to its POP3
    // client directly.
    sesion.IdPOP31.anadirCertificadosCA(dovecot().certificados());
    CicloComprobacion ciclo(ventana, sesion);
    ciclo.actComprobarEMailExecute();
    sesion.IdPOP31.desconectar();
    EXPECT_EQ(filas(), deLaConsola);
}

TEST_P(Consola, EstadosDeSalida)
{
    if (GetParam() != MotorBD::SQLite)
        GTEST_SKIP() << "the statuses do not depend on the database";
    cuenta();
    // A second account on port 1 of the local host, where the connection is expected to fail. The
    // whole run must then end with status 1 even though the first account checks fine, and stderr
    // must name the unreachable server.
    cuenta(QStringLiteral("127.0.0.1:1"));
    Resultado r = ejecutar({QStringLiteral("--comprobar")});
    EXPECT_EQ(r.estado, 1);
    EXPECT_TRUE(r.errores.contains(QStringLiteral(" en 127.0.0.1:1 no leída entera: "))) << r.errores.toStdString();

    // A misspelt option must be refused with status 64 and a message naming it, while --help must
    // succeed with status 0.
    r = ejecutar({QStringLiteral("--comprobarr")});
    EXPECT_EQ(r.estado, 64);
    EXPECT_TRUE(r.errores.startsWith(QStringLiteral("velmoran: opción desconocida: --comprobarr"))) << r.errores.toStdString();
    r = ejecutar({QStringLiteral("--help")});
    EXPECT_EQ(r.estado, 0);
    EXPECT_TRUE(r.salida.contains(QStringLiteral("--comprobar")));

    {
        // Another check of the same database on this machine is running.
        BloqueoComprobacion otra;
        ASSERT_TRUE(otra.adquirido());
        // While this process holds the check lock, the child must refuse at once with status 75
        // and the in-progress text. The enclosing block ends otra's lifetime before the next step.
        r = ejecutar({QStringLiteral("--comprobar")});
        EXPECT_EQ(r.estado, 75);
        EXPECT_TRUE(r.errores.contains(textoComprobacionEnCurso));
    }

    // A database file that is not one.
    datos->cerrar();
    QFile bd(Rutas::ficheroBDLocal());
    ASSERT_TRUE(bd.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bd.write(QByteArray(8192, '\x5a'));
    bd.close();
    r = ejecutar({QStringLiteral("--comprobar")});
    EXPECT_EQ(r.estado, 2);
    EXPECT_TRUE(r.errores.contains(Rutas::ficheroBDLocal())) << r.errores.toStdString();

    // A login asked at start cannot be asked without a window.
    carpeta->escribirIni("[Base de datos]\nTipo BD MySQL=1\nTipo BD MySQL - Servidor=127.0.0.1\n"
                         "Tipo BD MySQL - Usuario=u\nTipo BD MySQL - Pedir usuario al inicio=1\n");
    r = ejecutar({QStringLiteral("--comprobar")});
    EXPECT_EQ(r.estado, 2);
    EXPECT_TRUE(r.errores.contains(QStringLiteral("Pedir usuario al iniciar")));
}

// Every kind of failure ends in its status, with its reason on stderr: none passes for success.
TEST_P(Consola, EstadoDeSalidaPorCadaFallo)
{
    if (GetParam() != MotorBD::SQLite)
        GTEST_SKIP() << "the statuses do not depend on the database";
    using namespace GuionPOP3;
    const QByteArray correcto = buzon[0];
    const QByteArray spam = buzon[1];
    // The closing exchange shared by the scripts that end normally.
    const QByteArrayList quit{"C: QUIT", "S: +OK"};
    // Tables the check needs are made unreadable for one run (SQL before and after it).
    const struct {
        const char* nombre;
        // Script lines: S: lines are what the scripted server sends, and C: lines are the commands
        // it expects. CERRAR closes the connection at that point.
        QByteArrayList guion;
        QStringList antes, despues; // SQL around the run
        // The exit status the run must end with.
        int estado;
        // Text that stderr must contain. When it is empty, stderr itself must be empty.
        QString enErrores;
        // {QString()} means one recorded row with an empty TIPOREGLA (a message no rule touched),
        // and {} means no row at all.
        QStringList reglas; // TIPOREGLA of what it recorded
    } casos[] = {
        {"todo leído", entrada(false) + stat(1, correcto.size()) + cabeceraYTamano(1, correcto) + quit, {}, {}, 0, {}, {QString()}},
        {"usuario rechazado",
            {"S: +OK listo", "C: CAPA", "S: -ERR no", "C: USER ana", "S: +OK", "C: PASS clave", "S: -ERR [AUTH] no"}, {}, {}, 1,
            QStringLiteral("no leída entera: usuario o contraseña rechazados"), {}},
        {"sesión perdida", entrada(false) + stat(2, 200) + top(1, correcto) + QByteArrayList{"C: LIST 1", "CERRAR"}, {}, {}, 1,
            QStringLiteral("no leída entera: "), {}},
        {"borrado sin confirmar",
            entrada(false) + stat(1, spam.size()) + cabeceraYTamano(1, spam) + retr(1, spam)
                + QByteArrayList{"C: DELE 1", "S: +OK", "C: QUIT", "S: -ERR no"},
            {}, {}, 1, QStringLiteral("no leída entera: QUIT rechazado"), {QStringLiteral("E-Mail origen")}},
        {"consulta que falla", entrada(false) + stat(1, correcto.size()) + cabeceraYTamano(1, correcto) + quit,
            // Indexed at every start, so not a view: a table without the column the look-up needs.
            {QStringLiteral("ALTER TABLE confianza RENAME TO confianza_fuera"),
                QStringLiteral("CREATE TABLE confianza (ID INTEGER PRIMARY KEY, EMAIL TEXT, NOMBRE TEXT, IP TEXT)")},
            {QStringLiteral("DROP TABLE confianza"), QStringLiteral("ALTER TABLE confianza_fuera RENAME TO confianza")}, 1, QStringLiteral("no leída entera: no se ha podido juzgar el email 1"),
            {QStringLiteral("No comprobado")}},
        {"cuentas ilegibles", {},
            {QStringLiteral("ALTER TABLE cuentas RENAME TO cuentas_fuera"),
                QStringLiteral("CREATE VIEW cuentas AS SELECT * FROM tabla_que_no_existe")},
            {QStringLiteral("DROP VIEW cuentas"), QStringLiteral("ALTER TABLE cuentas_fuera RENAME TO cuentas")}, 2, QStringLiteral("No se pueden leer las cuentas"), {}},
    };
    // Each case gets its own scripted server and a single account pointing at it. The SQL in antes
    // breaks a table before the run, and the SQL in despues restores it right after, before any
    // expectation is checked, so the next case starts with the original schema.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Cases: a clean read ends with 0; a rejected PASS ends with 1; a connection cut after
        // LIST ends with 1 and records nothing; a DELE whose QUIT is refused ends with 1 but keeps
        // the spam's row; a look-up table missing a column records the message as not checked; an
        // unreadable accounts view ends with 2 before any connection, hence its empty script.
        ServidorPOP3Guion s({c.guion});
        datos->ejecutar(QStringLiteral("delete from cuentas"));
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), QStringLiteral("ana@x.es")}, {QStringLiteral("POP3"), s.servidor()},
            {QStringLiteral("USUARIO"), QStringLiteral("ana")}, {QStringLiteral("CONTRASENA"), QStringLiteral("clave")},
            {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
        for (const QString& sql : c.antes)
            datos->ejecutar(sql);
        const Resultado r = ejecutar({QStringLiteral("--comprobar")});
        for (const QString& sql : c.despues)
            datos->ejecutar(sql);
        EXPECT_EQ(r.estado, c.estado) << r.errores.toStdString();
        if (c.enErrores.isEmpty())
            EXPECT_TRUE(r.errores.isEmpty()) << r.errores.toStdString();
        else
            EXPECT_TRUE(r.errores.contains(c.enErrores)) << r.errores.toStdString();
        // The server's own list of errors must stay empty, so the program's commands matched the
        // script for as far as the run went.
        EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
        EXPECT_EQ(columna(QStringLiteral("select TIPOREGLA from recibidos order by IDAUTO")), c.reglas);
    }
}

TEST_P(Consola, SinPantallaDiceComoComprobarYNoAborta)
{
    if (GetParam() != MotorBD::SQLite)
        GTEST_SKIP() << "no database is opened";
    // No display at all, and a local display that is not there.
    for (const QString& display : {QString(), QStringLiteral(":97")}) {
        SCOPED_TRACE(display.toStdString());
        QProcess p;
        QProcessEnvironment entorno = entornoSinPantalla();
        if (!display.isEmpty())
            entorno.insert(QStringLiteral("DISPLAY"), display);
        p.setProcessEnvironment(entorno);
        // No arguments, so the program would try to open its window.
        p.start(ejecutable, {});
        ASSERT_TRUE(p.waitForFinished(60000));
        // NormalExit with status 69 rules out an abort, which QProcess would report as a crash.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 69);
        const QString errores = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_TRUE(errores.startsWith(QStringLiteral("No hay pantalla"))) << errores.toStdString();
        EXPECT_TRUE(errores.contains(QStringLiteral("velmoran --comprobar")));
        // It names the display it could not reach.
        EXPECT_TRUE(errores.contains(display.isEmpty() ? QStringLiteral("(DISPLAY o WAYLAND_DISPLAY)")
                                                       : QStringLiteral("DISPLAY=:97 no corresponde")))
            << errores.toStdString();
    }
    // --help is expected to mention that same status.
    EXPECT_TRUE(ejecutar({QStringLiteral("--help")}).salida.contains(QStringLiteral("69")));
}

TEST_P(Consola, SigtermDuranteUnaEsperaNoEsperaAlServidor)
{
    if (GetParam() != MotorBD::SQLite)
        GTEST_SKIP() << "one database shows it";
    // The second message's header never comes: the wait would last the whole network limit.
    ServidorPOP3Guion s({QByteArrayList{"S: +OK listo", "C: CAPA", "S: -ERR no", "C: USER ana", "S: +OK", "C: PASS clave",
        "S: +OK dentro", "C: STAT", "S: +OK 3 300", "C: TOP 1 0", "S: +OK", "S: From: a@x.es", "S: Subject: uno",
        "S: Message-Id: <1@x>", "S: ", "S: .", "C: LIST 1", "S: +OK 1 100", "C: TOP 2 0", "SILENCIO"}});
    datos->tCuentas.insertar({{QStringLiteral("EMAIL"), QStringLiteral("ana@x.es")}, {QStringLiteral("POP3"), s.servidor()},
        {QStringLiteral("USUARIO"), QStringLiteral("ana")}, {QStringLiteral("CONTRASENA"), QStringLiteral("clave")},
        {QStringLiteral("ACTIVA"), QStringLiteral("S")}});

    std::unique_ptr<QProcess> p(lanzar({QStringLiteral("--comprobar"), QStringLiteral("--detalle")}));
    QByteArray salida;
    // Reads stdout until message 1's subject shows up, stopping early if the child exits or 20 s
    // pass with no output.
    while (!salida.contains("uno") && p->state() != QProcess::NotRunning && p->waitForReadyRead(20000))
        salida += p->readAllStandardOutput();
    ASSERT_TRUE(salida.contains("uno")) << salida.toStdString();
    QElapsedTimer espera;
    espera.start();
    // Then waits until the server has actually received TOP 2 0, so SIGTERM arrives while the
    // program is blocked on that reply and not before it.
    while (!s.recibido().contains("TOP 2 0") && espera.elapsed() < 60000)
        QThread::msleep(10);
    ASSERT_TRUE(s.recibido().contains("TOP 2 0")) << "the check never asked for the header that does not come";
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    // Far less than the 30 s the silent server would hold a wait that ignored the signal.
    ASSERT_TRUE(p->waitForFinished(15000));
    // 143 is the status this test expects after SIGTERM.
    EXPECT_EQ(p->exitCode(), 143);
    // Only message 1 is recorded, and no QUIT means the session was dropped rather than closed.
    EXPECT_EQ(columna(QStringLiteral("select ASUNTO from recibidos order by IDAUTO")), QStringList{QStringLiteral("uno")})
        << "the message being waited for is not recorded";
    EXPECT_FALSE(s.recibido().contains("QUIT")) << "the session is dropped";
}

// The desktop session's timer has XDG_RUNTIME_DIR, a cron line has not: on one folder, the
// second to come is refused while the first checks, whichever it is.
TEST_P(Consola, EscritorioYCronNoComprobanALaVez)
{
    if (GetParam() != MotorBD::SQLite)
        GTEST_SKIP() << "the embedded database's lock";
    // A private runtime folder, readable, writable and searchable only by its owner.
    const QString ejecucion = carpeta->ruta(QStringLiteral("ejecucion"));
    ASSERT_TRUE(QDir().mkpath(ejecucion));
    ASSERT_TRUE(QFile::setPermissions(ejecucion, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The desktop-like run gets XDG_RUNTIME_DIR set to that folder, and the cron-like run has the
    // variable removed.
    const auto entorno = [&](bool escritorio) {
        QProcessEnvironment e = entornoSinPantalla();
        if (escritorio)
            e.insert(QStringLiteral("XDG_RUNTIME_DIR"), ejecucion);
        else
            e.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        return e;
    };
    // Both orders are tried, so refusal must not depend on which environment started first.
    for (const bool escritorioPrimero : {true, false}) {
        SCOPED_TRACE(escritorioPrimero ? "escritorio primero" : "cron primero");
        // The first check waits on a server that has gone quiet.
        ServidorPOP3Guion s({QByteArrayList{"S: +OK listo", "SILENCIO"}});
        datos->ejecutar(QStringLiteral("delete from cuentas"));
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), QStringLiteral("ana@x.es")}, {QStringLiteral("POP3"), s.servidor()},
            {QStringLiteral("USUARIO"), QStringLiteral("ana")}, {QStringLiteral("CONTRASENA"), QStringLiteral("clave")},
            {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
        QProcess primera;
        primera.setProcessEnvironment(entorno(escritorioPrimero));
        primera.start(ejecutable, {QStringLiteral("--comprobar")});
        QElapsedTimer espera;
        espera.start();
        // Waits until the scripted server reports it has gone quiet, which shows the first process
        // has connected.
        while (!s.callado() && espera.elapsed() < 60000)
            QThread::msleep(10);
        ASSERT_TRUE(s.callado()) << primera.readAllStandardError().toStdString();
        QProcess segunda;
        segunda.setProcessEnvironment(entorno(!escritorioPrimero));
        segunda.start(ejecutable, {QStringLiteral("--comprobar")});
        // The second process must end on its own with status 75 and the in-progress text while the
        // first is still stuck.
        const Resultado r = terminarPrograma(segunda);
        EXPECT_EQ(r.estado, 75) << r.errores.toStdString();
        EXPECT_TRUE(r.errores.contains(textoComprobacionEnCurso)) << r.errores.toStdString();
        // The first process is terminated and awaited so that the next round starts with no lock
        // held.
        primera.terminate();
        EXPECT_TRUE(primera.waitForFinished(60000));
    }
}

// What a power cut, a mistake or another user leaves at the lock's name never stops the
// checks for good: the check runs, says what it found, and a link's target stays untouched.
TEST_P(Consola, UnBloqueoRotoNoImpideComprobar)
{
    if (GetParam() != MotorBD::SQLite)
        GTEST_SKIP() << "the embedded database's lock";
    const QString ruta = BloqueoComprobacion::ruta();
    const QString objetivo = carpeta->ruta(QStringLiteral("importante.txt"));
    // ASSERT_TRUE inside this lambda only returns from the lambda, not from the test.
    const auto escribirFichero = [](const QString& f, const QByteArray& bytes) {
        QFile salida(f);
        ASSERT_TRUE(salida.open(QIODevice::WriteOnly | QIODevice::Truncate));
        salida.write(bytes);
    };
    const struct {
        const char* nombre;
        std::function<void()> preparar;
    } casos[] = {
        {"vacío", [&] { escribirFichero(ruta, {}); }},
        {"basura", [&] { escribirFichero(ruta, QByteArray("\x00\x01" "basura\xff", 9)); }},
        {"enlace", [&] { ASSERT_TRUE(QFile::link(objetivo, ruta)); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The target is rewritten in every round, so a change made in an earlier case cannot hide
        // here.
        escribirFichero(objetivo, "del usuario\n");
        // Leaves an empty file, a file of junk bytes, or a symbolic link to objetivo at the lock's
        // path.
        c.preparar();
        const Resultado r = ejecutar({QStringLiteral("--comprobar")});
        EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
        EXPECT_TRUE(r.errores.contains(ruta)) << "said, naming the file: " << r.errores.toStdString();
        // Exactly one log row may mention the lock's path. The like pattern wraps the path in % on
        // both sides.
        EXPECT_EQ(columna(QStringLiteral("select count(*) from log where TEXTO like ?"), {QLatin1Char('%') + ruta + QLatin1Char('%')}),
            QStringList{QStringLiteral("1")}) << "and in the event log";
        // The log is cleared so the next case counts from zero.
        datos->ejecutar(QStringLiteral("delete from log"));
        QFile f(objetivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The link's target must still hold exactly the text written before the run.
        EXPECT_EQ(f.readAll(), QByteArray("del usuario\n"));
        EXPECT_FALSE(QFileInfo::exists(ruta)) << "released when the check ends";
    }

    // A lock that cannot be made is no check in progress.
    ASSERT_TRUE(QDir().mkpath(ruta));
    const Resultado r = ejecutar({QStringLiteral("--comprobar")});
    EXPECT_EQ(r.estado, 73);
    EXPECT_TRUE(r.errores.startsWith(QStringLiteral("No se puede crear el bloqueo de comprobación ") + ruta)) << r.errores.toStdString();
    EXPECT_FALSE(r.errores.contains(textoComprobacionEnCurso));
}

// A second start of the window on the same settings leaves the first alone and ends.
TEST_P(Consola, UnaSegundaVentanaNoSeAbre)
{
    if (GetParam() != MotorBD::SQLite)
        GTEST_SKIP() << "no database is involved";
    QProcessEnvironment e = entornoSinPantalla();
    // The offscreen platform lets the first instance open its window with no display at all.
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess primera;
    primera.setProcessEnvironment(e);
    primera.start(ejecutable, {});
    ASSERT_TRUE(primera.waitForStarted());
    // Until the first holds its window lock, the second could be the first.
    const auto conBloqueo = [&] {
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly))
            return false;
        const QByteArray pid = " " + QByteArray::number(primera.processId()) + " ";
        for (const QByteArray& linea : locks.readAll().split('\n'))
            if (linea.contains("FLOCK") && linea.contains(pid))
                return true;
        return false;
    };
    QElapsedTimer espera;
    espera.start();
    while (!conBloqueo() && espera.elapsed() < 60000)
        QThread::msleep(20);
    ASSERT_TRUE(conBloqueo());
    QProcess segunda;
    segunda.setProcessEnvironment(e);
    segunda.start(ejecutable, {});
    const Resultado r = terminarPrograma(segunda);
    // The second start must end with status 0 and without the "Ya hay una ventana" text, while the
    // first one keeps running.
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_FALSE(r.errores.contains(QStringLiteral("Ya hay una ventana"))) << "the first window was asked to show itself: "
                                                                          << r.errores.toStdString();
    EXPECT_EQ(primera.state(), QProcess::Running);
    primera.terminate();
    EXPECT_TRUE(primera.waitForFinished(60000));
}

// A table another client keeps locked holds the check's statement; SIGTERM still ends the
// program at once instead of after the server's wait.
TEST_P(Consola, SigtermDuranteUnBloqueoDeLaBaseDeDatos)
{
    if (GetParam() != MotorBD::MySQL)
        GTEST_SKIP() << "a lock held by another client of the server";
    cuenta();
    // A clone of the test connection is a separate client session, so its table lock holds against
    // the program's own connection.
    QSqlDatabase otro = QSqlDatabase::cloneDatabase(datos->bd(), QStringLiteral("otroCliente"));
    ASSERT_TRUE(otro.open());
    {
        QSqlQuery bloqueo(otro);
        ASSERT_TRUE(bloqueo.exec(QStringLiteral("LOCK TABLES recibidos WRITE")));
        std::unique_ptr<QProcess> p(lanzar({QStringLiteral("--comprobar")}));
        // True once any server thread is in a "Waiting for table" state, which means the program's
        // statement is blocked on the lock.
        const auto esperando = [&] {
            return valor(QStringLiteral("select count(*) from information_schema.processlist where STATE like 'Waiting for table%'"))
                       .toInt()
                > 0;
        };
        QElapsedTimer reloj;
        reloj.start();
        while (!esperando() && p->state() != QProcess::NotRunning && reloj.elapsed() < 60000)
            QThread::msleep(20);
        ASSERT_TRUE(esperando()) << p->readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
        // The program gets only 2 s. Whatever that gives, the lock is released next, so the
        // program can finish and the table is not left locked.
        const bool terminado = p->waitForFinished(2000);
        EXPECT_TRUE(bloqueo.exec(QStringLiteral("UNLOCK TABLES")));
        // If it did not end in 2 s, the test still waits up to 60 s for it, so no process is left
        // running, before reporting the slow exit.
        ASSERT_TRUE(terminado || p->waitForFinished(60000));
        EXPECT_TRUE(terminado) << "ends within 2 s of SIGTERM";
        EXPECT_EQ(p->exitCode(), 143) << p->readAllStandardError().toStdString();
    }
    // The handle is closed and reset before removeDatabase, so no QSqlDatabase still refers to the
    // connection when its name is removed.
    otro.close();
    otro = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("otroCliente"));
}

} // namespace

TEST_P(Consola, AprendeDeUnMaildirYDeUnMbox)
{
    // Three messages as a Maildir (cur and new) and as an mbox with an escaped "From " line.
    const QString maildir = carpeta->ruta(QStringLiteral("Maildir"));
    // A Maildir needs cur, new and tmp folders. Here two messages sit in cur with flag suffixes
    // and one sits in new.
    for (const char* sub : {"cur", "new", "tmp"})
        ASSERT_TRUE(QDir().mkpath(maildir + QLatin1Char('/') + QLatin1String(sub)));
    const auto escribir = [](const QString& ruta, const QByteArray& bytes) {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    escribir(maildir + QStringLiteral("/cur/1:2,S"), buzon[0]);
    escribir(maildir + QStringLiteral("/new/2"), buzon[1]);
    escribir(maildir + QStringLiteral("/cur/3:2,"), buzon[2]);
    const QString mbox = carpeta->ruta(QStringLiteral("correo.mbox"));
    QByteArray contenido;
    // Two mbox messages, each after a "From " separator line, with LF line ends and a body line
    // escaped as ">From".
    for (const char* id : {"m1@b", "m2@b"}) {
        contenido += "From remitente@b.es Mon Jun 21 12:00:00 2010\n";
        contenido += mensaje(QStringLiteral("x@b.es"), QStringLiteral("asunto"), QString::fromLatin1(id)).replace("\r\n", "\n");
        contenido += ">From here on\n\n";
    }
    escribir(mbox, contenido);

    struct Caso {
        QStringList argumentos;
        int estado;
        QString salida;
        qint64 spam, correctos;
    };
    // The totals are cumulative. Learning 3 as spam leaves spam 3; repeating it learns 0. The mbox
    // adds 2 correct (3 spam, 2 correct). Relearning the Maildir as correct moves its 3 across,
    // giving 0 spam and 5 correct. A missing path gives 66 and leaves the totals as they were.
    const Caso casos[] = {
        {{QStringLiteral("--aprender-spam"), maildir}, 0, QStringLiteral("3 mensajes leídos, 3 aprendidos como Spam"), 3, 0},
        {{QStringLiteral("--aprender-spam"), maildir}, 0, QStringLiteral("3 mensajes leídos, 0 aprendidos como Spam"), 3, 0},
        {{QStringLiteral("--aprender-correcto"), mbox}, 0, QStringLiteral("2 mensajes leídos, 2 aprendidos como correctos"), 3, 2},
        // A change of mind: the Maildir's messages move to the other side.
        {{QStringLiteral("--aprender-correcto"), maildir}, 0, QStringLiteral("3 mensajes leídos, 3 aprendidos como correctos"), 0, 5},
        {{QStringLiteral("--aprender-spam"), carpeta->ruta(QStringLiteral("no-existe"))}, 66, {}, 0, 5},
    };
    for (const Caso& c : casos) {
        const Resultado r = ejecutar(c.argumentos);
        EXPECT_EQ(r.estado, c.estado) << r.errores.toStdString();
        EXPECT_TRUE(r.salida.contains(c.salida)) << r.salida.toStdString();
        const TotalesPuntuacion t = totalesPuntuacion();
        EXPECT_EQ(t.spam, c.spam) << c.argumentos.join(u' ').toStdString();
        EXPECT_EQ(t.correctos, c.correctos) << c.argumentos.join(u' ').toStdString();
    }
    // Each message of both mailboxes learnt once, keyed by its header.
    EXPECT_EQ(valor(QStringLiteral("select count(*) from puntuacionaprendidos where ID like 'h:%'")).toInt(), 5);
}

// Workstations learning one folder at once, each its own process and connection: each
// message is learnt by one of them and counted once.
TEST_P(Consola, VariosPuestosAprendenCadaMensajeUnaVez)
{
    if (GetParam() == MotorBD::SQLite)
        GTEST_SKIP() << "workstations share a server database";
    const QString maildir = carpeta->ruta(QStringLiteral("Maildir"));
    for (const char* sub : {"cur", "new", "tmp"})
        ASSERT_TRUE(QDir().mkpath(maildir + QLatin1Char('/') + QLatin1String(sub)));
    // Forty messages with distinct senders and Message-Ids but the same subject, so every one of
    // them carries the subject token.
    constexpr int mensajes = 40;
    for (int i = 0; i < mensajes; ++i) {
        QFile f(maildir + QStringLiteral("/cur/%1:2,S").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(mensaje(QStringLiteral("promo%1@oferta.com").arg(i), QStringLiteral("gane dinero"), QStringLiteral("%1@varios").arg(i)));
    }
    std::vector<std::unique_ptr<QProcess>> puestos;
    // Four processes start together on the same folder, each with its own database connection.
    for (int i = 0; i < 4; ++i)
        puestos.emplace_back(lanzar({QStringLiteral("--aprender-spam"), maildir}));
    static const QRegularExpression aprendidos(QStringLiteral("(\\d+) aprendidos como Spam"));
    int total = 0;
    for (const auto& p : puestos) {
        ASSERT_TRUE(p->waitForFinished(120000));
        const QString salida = QString::fromLocal8Bit(p->readAllStandardOutput());
        EXPECT_EQ(p->exitCode(), 0) << QString::fromLocal8Bit(p->readAllStandardError()).toStdString();
        // When a run prints no count, captured() is empty and toInt() gives 0.
        total += aprendidos.match(salida).captured(1).toInt();
    }
    // The counts printed by the four processes must add up to exactly 40, so no message was learnt
    // twice or missed.
    EXPECT_EQ(total, mensajes);
    EXPECT_EQ(valor(QStringLiteral("select count(*) from puntuacionaprendidos")).toInt(), mensajes);
    const TotalesPuntuacion t = totalesPuntuacion();
    EXPECT_EQ(t.spam, mensajes);
    EXPECT_EQ(t.correctos, 0);
    // The subject token's spam count must be 40, one per message, even though four processes saw
    // every message.
    EXPECT_EQ(valor(QStringLiteral("select SPAM from puntuaciontokens where CLAVE = ?"), {claveToken(QStringLiteral("asunto:dinero"))})
                  .toInt(),
        mensajes);
}
