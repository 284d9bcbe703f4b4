// A whole check of a large mailbox by the main window, against the floor of the same
// POP3 commands, on SQLite and MariaDB. Every measured run is a child process of its
// own, so its peak memory is its own. Prints figures; never fails on a time.
//
//   bench_comprobacion [--rapido] [--repeticiones N] [--motores sqlite,mariadb] [--mensajes 200,2000] [--eliminar]
//
// --eliminar adds checks with "Eliminar Spam" on, with and without the Papelera's copy,
// with and without the whole message already in hand ("Descargar adjuntos"). Their
// deletions are final, so the mailbox is put back from a copy after each of them.
//
// For profiling, VELMORAN_BANCO_MOSTRAR_HIJOS=1 prints each child's command line,
// VELMORAN_BANCO_PAUSA=<seconds> waits before each child, so it can be run by hand.
#include "check/Papelera.h"
#include "check/SesionCorreo.h"
#include "comprobacion/BaseDatosBanco.h"
#include "comprobacion/Correos.h"
#include "comprobacion/Suelo.h"
#include "core/Configuracion.h"
#include "core/Ajustes.h"
#include "core/FicheroIni.h"
#include "core/Rutas.h"
#include "db/Tmd.h"
#include "support/ServidorDovecot.h"
#include "support/ServidorMariaDB.h"
#include "ui/principal/TformMenuPrincipal.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <map>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared for posix_spawn in ejecutarHijo, which hands each child this process's environment,
// including the QT_QPA_PLATFORM and XDG_RUNTIME_DIR that padre sets before the first spawn.
extern char** environ;

namespace {

// Seconds plus microseconds as one double: 2 s and 500000 µs give 2.5.
double segundos(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// CPU seconds this process has used so far, user plus system; each child takes the difference of
// two calls around its measured work.
double cpuPropia()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return segundos(r.ru_utime) + segundos(r.ru_stime);
}

// Peak resident memory of this process so far, in KB.
qint64 picoResidente()
{
    // Linux only: reads the VmHWM line, e.g. "VmHWM:    123456 kB" gives "123456" after the label,
    // the spaces and the unit are cut. It returns 0 when the file cannot be read or has no such
    // line.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// CPU seconds a process has used (user + system), from /proc.
double cpuDeProceso(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    // A pid of 0 means no database server to watch (SQLite, or no MariaDB pid file), and it yields
    // 0 so its differences stay 0.
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray s = f.readAll();
    // The command name sits in parentheses and may hold spaces, so fields are counted after the
    // last ')', skipping ") ". After that the state field comes first, so index 11 is utime and 12
    // is stime, both in clock ticks.
    const QList<QByteArray> campos = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return (campos.value(11).toDouble() + campos.value(12).toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// ---------------------------------------------------------------- child side

struct Argumentos {
    // Each child option's name without its leading "--", mapped to its value; a missing name reads
    // as an empty string.
    QMap<QString, QString> valores;
    QString operator[](const char* clave) const { return valores.value(QString::fromLatin1(clave)); }
};

Argumentos leerArgumentos(int desde, int argc, char** argv)
{
    Argumentos a;
    // Takes "--name value" pairs from `desde` on. A trailing argument without a value is ignored,
    // and a repeated name keeps the last value, as QMap::insert replaces.
    for (int i = desde; i + 1 < argc; i += 2)
        a.valores.insert(QString::fromLocal8Bit(argv[i]).mid(2), QString::fromLocal8Bit(argv[i + 1]));
    return a;
}

// One "name=value" line per entry, read back by ejecutarHijo, which splits on the first '='. If
// the file cannot be opened nothing is written, and the parent then stops with "wrote no result".
void escribirResultado(const QString& ruta, const QMap<QString, QString>& r)
{
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (auto it = r.cbegin(); it != r.cend(); ++it)
        f.write((it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n')).toUtf8());
}

void abrirBD(Tmd& datos, const Argumentos& a)
{
    if (a["motor"] == QLatin1String("sqlite"))
        datos.abrirSQLite(a["bd"]);
    else
        datos.abrirServidor(QStringLiteral("QMYSQL"), MotorBD::MySQL, QStringLiteral("127.0.0.1"), a["puertobd"].toInt(), a["bd"],
            a["usuariobd"], a["clavebd"]);
}

int hijoSuelo(int argc, char** argv, const Argumentos& a)
{
    // The floor needs no window, so a QCoreApplication is enough. A missing --envuelo reads as 0,
    // and the pipelined runs pass 8.
    QCoreApplication app(argc, argv);
    const QList<QSslCertificate> certificados = QSslCertificate::fromPath(a["certificado"]);
    QElapsedTimer reloj;
    const double cpu0 = cpuPropia();
    reloj.start();
    const Suelo::Recorrido r = Suelo::recorrerBuzon(a["servidor"], a["usuario"], a["clave"], certificados, a["envuelo"].toInt());
    const double pared = static_cast<double>(reloj.nsecsElapsed()) / 1e9;
    // "mensajes" is compared in padre with the size of the mailbox, to warn when the floor read a
    // different count.
    escribirResultado(a["salida"], {{QStringLiteral("pared"), QString::number(pared)},
                                       {QStringLiteral("pico"), QString::number(picoResidente())},
                                       {QStringLiteral("cpu"), QString::number(cpuPropia() - cpu0)},
                                       {QStringLiteral("mensajes"), QString::number(r.mensajes)},
                                       {QStringLiteral("bytes"), QString::number(r.bytes)}});
    return 0;
}

// The offscreen platform's notes on every window are noise in the figures.
void sinAvisosDePlataforma(QtMsgType tipo, const QMessageLogContext&, const QString& texto)
{
    // Only these two notes are dropped; every other message still reaches stderr, prefixed with
    // "Qt: " unless it is a debug message.
    if (texto.contains(QLatin1String("propagateSizeHints")) || texto.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    std::fprintf(stderr, "%s%s\n", tipo == QtDebugMsg ? "" : "Qt: ", qPrintable(texto));
}

int hijoComprobacion(int argc, char** argv, const Argumentos& a)
{
    // The handler and the platform are set before QApplication is built, so that its own startup
    // notes are filtered and the offscreen platform is the one it loads.
    qInstallMessageHandler(sinAvisosDePlataforma);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir carpeta;
    Rutas::establecerEjecutable(carpeta.filePath(QStringLiteral("velmoran")));
    // Every check of a run is one workstation's, as a user's copy is: each starts by
    // emptying its own list of the last check instead of adding to a stranger's.
    escribirINICadena(Clave::identificadorEquipo.seccion, Clave::identificadorEquipo.clave,
        QStringLiteral("00000000-0000-4000-8000-0000000bacab"));

    // Starts from the defaults on every run; the options below are then applied over them, so
    // nothing depends on a previous child.
    configuracion = TConfiguracion{};
    // The fixture's settings keep more than a new user's do; "predeterminado" keeps a new user's.
    if (a["predeterminado"] != QLatin1String("1")) {
        configuracion.historicoGuardarNoSpam = true;
        configuracion.historicoGuardarSpam = true;
        configuracion.historicoGuardarConfianza = true;
        configuracion.descargarAdjuntos = true;
        configuracion.comprobarSpamActivo = true;
    }
    // Each of these is on only for the exact value "1"; a missing option leaves it off.
    configuracion.eliminarSpam = a["eliminar"] == QLatin1String("1");
    configuracion.certificadosConfianza = a["certificado"];
    configuracion.papeleraGuardarCopia = a["copia"] == QLatin1String("1");
    // --adjuntos overrides only when given, so without it the fixture's true, or the default with
    // --predeterminado, stays.
    if (!a["adjuntos"].isEmpty())
        configuracion.descargarAdjuntos = a["adjuntos"] == QLatin1String("1");
    // The learned score judges with what the earlier checks taught it (trusted and caught mail).
    if (a["juzga"] == QLatin1String("1"))
        configuracion.puntuacionMinimoSpam = configuracion.puntuacionMinimoCorrectos = 1;

    // The global md points at this Tmd for the window's use. The window is declared after it, so
    // it is destroyed first.
    Tmd datos;
    md = &datos;
    abrirBD(datos, a);

    // The main window as the user has it, drawn offscreen; the check is its Ctrl+M.
    auto ventana = std::make_unique<TformMenuPrincipal>();
    // Showing the window and turning the event loop once lets its first layout finish before
    // picoAntes records the peak memory of the idle window.
    ventana->show();
    QCoreApplication::processEvents();
    const qint64 picoAntes = picoResidente();

    // "Cancelar" pressed a while into the check: how long until the check has stopped.
    QElapsedTimer desdeCancelar;
    // Milliseconds after the start of the check at which "Cancelar" is pressed. The timer can fire
    // only while the check turns the event loop, so if it never fires desdeCancelar stays invalid
    // and "cancelado" is written empty.
    const int cancelarA = a["cancelar"].toInt();
    if (cancelarA > 0)
        QTimer::singleShot(cancelarA, ventana.get(), [&] {
            desdeCancelar.start();
            ventana->accion(QStringLiteral("actCancelarComprobacion"))->trigger();
        });
    QElapsedTimer reloj;
    const double cpu0 = cpuPropia();
    reloj.start();
    // Timing is taken around trigger(), so the figures cover the time until it returns.
    ventana->accion(QStringLiteral("actComprobarEMail"))->trigger();
    const double pared = static_cast<double>(reloj.nsecsElapsed()) / 1e9;
    const double cpu = cpuPropia() - cpu0;

    QMap<QString, QString> r{{QStringLiteral("pared"), QString::number(pared)}, {QStringLiteral("cpu"), QString::number(cpu)},
        {QStringLiteral("picoAntes"), QString::number(picoAntes)}};
    // A cancelled run reports only its timings and the delay from the cancel; it counts nothing,
    // because the mailbox is only partly recorded.
    if (cancelarA > 0) {
        r.insert(QStringLiteral("cancelado"), desdeCancelar.isValid() ? QString::number(desdeCancelar.nsecsElapsed() / 1e6) : QString());
        escribirResultado(a["salida"], r);
        return 0;
    }
    // Received messages grouped by verdict, an empty verdict shown as "(ninguna)". For example,
    // "(ninguna):150 X:50" gives a total of 200, which padre checks against the mailbox size.
    QSqlQuery q = datos.consultar(QStringLiteral("select TIPOREGLA, count(*) from recibidos group by TIPOREGLA order by TIPOREGLA"));
    QStringList etiquetas;
    int total = 0;
    while (q.next()) {
        etiquetas << (q.value(0).toString().isEmpty() ? QStringLiteral("(ninguna)") : q.value(0).toString())
                + QLatin1Char(':') + q.value(1).toString();
        total += q.value(1).toInt();
    }
    r.insert(QStringLiteral("mensajes"), QString::number(total));
    r.insert(QStringLiteral("etiquetas"), etiquetas.join(QLatin1Char(' ')));
    q = datos.consultar(QStringLiteral("select count(*) from historico"));
    r.insert(QStringLiteral("historico"), q.next() ? q.value(0).toString() : QString());
    r.insert(QStringLiteral("pico"), QString::number(picoResidente()));
    // Deletion runs also report how many rows are marked deleted and how many copies the Papelera
    // holds. The Papelera folder is then removed, so that the next run counts only its own copies.
    if (configuracion.eliminarSpam) {
        q = datos.consultar(QStringLiteral("select count(*) from recibidos where ELIMINADO = 'S'"));
        r.insert(QStringLiteral("eliminados"), q.next() ? q.value(0).toString() : QString());
        r.insert(QStringLiteral("copias"), QString::number(Papelera::leer().size()));
        // The query is released before the process ends.
        q = QSqlQuery();
        escribirResultado(a["salida"], r);
        QDir(Papelera::carpeta()).removeRecursively();
        // std::_Exit ends the process at once with status 0, running no destructors and no atexit
        // handlers, so the buffered output is flushed by hand first.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    // The normal path destroys the window explicitly, while datos is still open.
    escribirResultado(a["salida"], r);
    ventana.reset();
    return 0;
}

// ---------------------------------------------------------------- parent side

struct Medida {
    // Wall and CPU seconds of the child's measured work, as the child wrote them.
    double pared = 0;
    double cpu = 0;
    // The child's own peak resident memory, converted from KB to MB.
    double picoMB = 0;
    // CPU seconds the database server used during the whole child run, startup included; 0 when
    // there is no server pid.
    double cpuServidorBD = 0;
    // Every name=value line from the child's result file, for the figures that only some modes
    // write.
    QMap<QString, QString> datos;
};

// Round trips to the MariaDB server, counted in its general log over a connection of the
// parent's own: every command a client sends (a query, a prepare, an execution, a reset,
// a close) is one. The log slows the server, so runs that count are not timed.
struct ContadorViajes {
    // Name of the parent's QSqlDatabase connection; database(conexion, false) looks it up without
    // reopening it.
    QString conexion;
    void empezar() const
    {
        QSqlQuery q(QSqlDatabase::database(conexion, false));
        // The log is turned off before the table is truncated and on again after it, so the count
        // starts from an empty table and includes only this run.
        q.exec(QStringLiteral("SET GLOBAL general_log = 0"));
        q.exec(QStringLiteral("SET GLOBAL log_output = 'TABLE'"));
        q.exec(QStringLiteral("TRUNCATE TABLE mysql.general_log"));
        q.exec(QStringLiteral("SET GLOBAL general_log = 1"));
    }
    qint64 terminar() const
    {
        QSqlQuery q(QSqlDatabase::database(conexion, false));
        q.exec(QStringLiteral("SET GLOBAL general_log = 0"));
        // Lines of the parent's own connection, lines of other users and the Connect and Quit
        // commands are not counted. -1 comes back if the query yields no row.
        q.exec(QStringLiteral("SELECT COUNT(*) FROM mysql.general_log WHERE thread_id <> CONNECTION_ID() AND user_host LIKE 'velmoran%' "
                              "AND command_type NOT IN ('Connect', 'Quit')"));
        return q.next() ? q.value(0).toLongLong() : -1;
    }
};
// Set only when MariaDB is among the engines; while it is empty, contarViajes returns 0.
std::optional<ContadorViajes> contadorViajes;

// Runs this same program as a child and waits for it. A failed spawn, a non-zero exit, a child
// killed by a signal or a missing result file throws, which ends the whole benchmark with status 1
// in main.
Medida ejecutarHijo(const QStringList& argumentos, const QString& salida, qint64 pidServidorBD)
{
    // The argv points into these QByteArrays, which must outlive the spawn.
    QList<QByteArray> bytes{QByteArrayLiteral("bench_comprobacion"), QByteArrayLiteral("--hijo")};
    for (const QString& s : argumentos)
        bytes << s.toLocal8Bit();
    bytes << QByteArrayLiteral("--salida") << salida.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    if (qEnvironmentVariableIsSet("VELMORAN_BANCO_MOSTRAR_HIJOS")) {
        QStringList linea;
        for (const QByteArray& b : bytes)
            linea << QString::fromLocal8Bit(b);
        std::printf("child: %s\n", qPrintable(linea.join(QLatin1Char(' '))));
        std::fflush(stdout);
    }
    // A pause before each child lets a profiler attach to it by hand.
    if (const int pausa = qEnvironmentVariableIntValue("VELMORAN_BANCO_PAUSA"); pausa > 0)
        ::sleep(static_cast<unsigned>(pausa));
    // Removing the previous result means that a child writing nothing cannot leave an earlier
    // run's figures to be read.
    QFile::remove(salida);
    const double servidor0 = cpuDeProceso(pidServidorBD);
    pid_t pid = 0;
    // /proc/self/exe starts the same binary, whatever name it was launched by.
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start the measured child");
    int estado = 0;
    waitpid(pid, &estado, 0);
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
        throw std::runtime_error("the measured child failed");

    Medida m;
    // Server CPU is read before and after the child, so it includes whatever the server did for
    // other clients meanwhile.
    m.cpuServidorBD = cpuDeProceso(pidServidorBD) - servidor0;
    QFile f(salida);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("the measured child wrote no result");
    for (const QByteArray& l : f.readAll().split('\n')) {
        // Lines with no '=', or with '=' first, are skipped.
        const qsizetype igual = l.indexOf('=');
        if (igual > 0)
            m.datos.insert(QString::fromUtf8(l.left(igual)), QString::fromUtf8(l.mid(igual + 1)));
    }
    m.pared = m.datos.value(QStringLiteral("pared")).toDouble();
    m.cpu = m.datos.value(QStringLiteral("cpu")).toDouble();
    // The child's own high-water mark: after a spawn, the ru_maxrss of wait4 also
    // counts the parent's memory that the child shared until its exec.
    m.picoMB = m.datos.value(QStringLiteral("pico")).toDouble() / 1024.0;
    return m;
}

// Takes the list by value, so sorting leaves the caller's list alone. {3,1,2} gives 2; {4,1,3,2}
// gives (2+3)/2 = 2.5; an empty list gives 0.
double mediana(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Resumen {
    double pared = 0, cpu = 0, pico = 0, servidorBD = 0;
    // Set separately by contarViajes, since the counting runs are not timed.
    double viajes = 0; // round trips to the database server, from a run of its own
};

// Each figure's median is taken on its own, so the four medians may come from different runs.
Resumen resumir(const QList<Medida>& ms)
{
    QList<double> p, c, r, s;
    for (const Medida& m : ms) {
        p << m.pared;
        c << m.cpu;
        r << m.picoMB;
        s << m.cpuServidorBD;
    }
    return {mediana(p), mediana(c), mediana(r), mediana(s), 0};
}

// Builds the mailboxes and the filled databases once, then runs every measured mode as a child and
// prints the table. Returns 2 on an unknown option or an option missing its value.
int padre(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int repeticiones = 5;
    QStringList motores{QStringLiteral("sqlite"), QStringLiteral("mariadb")};
    // The order of the sizes matters: the last one gives the byte count printed below, and the
    // first and last are compared at the end. A size that is not a number reads as 0.
    QList<int> tamanos{200, 2000};
    bool eliminar = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rapido"))
            repeticiones = 1;
        else if (args[i] == QLatin1String("--eliminar"))
            eliminar = true;
        else if (args[i] == QLatin1String("--repeticiones") && i + 1 < args.size())
            repeticiones = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--motores") && i + 1 < args.size())
            motores = args[++i].split(QLatin1Char(','));
        else if (args[i] == QLatin1String("--mensajes") && i + 1 < args.size()) {
            tamanos.clear();
            for (const QString& t : args[++i].split(QLatin1Char(',')))
                tamanos << t.toInt();
        } else {
            std::fprintf(stderr, "usage: bench_comprobacion [--rapido] [--repeticiones N] [--motores sqlite,mariadb] [--mensajes 200,2000] [--eliminar]\n");
            return 2;
        }
    }
    // Put in the environment, so every spawned child inherits it.
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir carpeta;
    // When XDG_RUNTIME_DIR is unset, a private folder readable, writable and searchable only by
    // its owner stands in for it, inherited by the children.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QDir().mkpath(carpeta.filePath(QStringLiteral("xdg")));
        QFile::setPermissions(carpeta.filePath(QStringLiteral("xdg")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(carpeta.filePath(QStringLiteral("xdg"))));
    }
    const auto ruta = [&](const QString& n) { return carpeta.filePath(n); };
    QElapsedTimer reloj;
    reloj.start();

    ServidorDovecot& dovecot = ServidorDovecot::instancia();
    {
        // The server's certificates in one PEM file, passed to every child as --certificado.
        QFile pem(ruta(QStringLiteral("certificado.pem")));
        pem.open(QIODevice::WriteOnly);
        for (const QSslCertificate& c : dovecot.certificados())
            pem.write(c.toPem());
    }
    const QString clave = QStringLiteral("clave-banco-1");
    std::map<int, QString> usuarios;
    qint64 bytesBuzon = 0;
    // One mailbox per size, holding messages 1..n. bytesBuzon adds up only the mailbox of the last
    // size: with 200,2000 it is the 2000-message mailbox.
    for (int n : tamanos) {
        QList<QByteArray> mensajes;
        for (int i = 1; i <= n; ++i) {
            mensajes << Correos::mensaje(i);
            bytesBuzon += n == tamanos.last() ? mensajes.last().size() : 0;
        }
        usuarios[n] = dovecot.crearBuzon(clave, mensajes);
    }
    // A check with "Eliminar Spam" on ends each account with QUIT, so its spam really goes:
    // the mailbox is put back as it was before the next run.
    QTemporaryDir copiasBuzon;
    // Copies the files of new/ and cur/, each name cut at its first ':', so the copies carry no
    // maildir flag suffix.
    const auto copiarFicheros = [](const QString& de, const QString& a) {
        QDir().mkpath(a);
        for (const QString& sub : {QStringLiteral("/new"), QStringLiteral("/cur")})
            for (const QFileInfo& f : QDir(de + sub).entryInfoList(QDir::Files))
                QFile::copy(f.filePath(), a + QLatin1Char('/') + f.fileName().section(QLatin1Char(':'), 0, 0));
    };
    for (const auto& [n, usuario] : usuarios)
        copiarFicheros(dovecot.carpetaBuzon(usuario), copiasBuzon.filePath(usuario));
    // Empties new/ and cur/ and puts every saved copy back into new/, so the next run finds the
    // mailbox as it was first built.
    const auto restaurarBuzon = [&](const QString& usuario) {
        const QString buzon = dovecot.carpetaBuzon(usuario);
        for (const QString& sub : {QStringLiteral("/new"), QStringLiteral("/cur")})
            for (const QFileInfo& f : QDir(buzon + sub).entryInfoList(QDir::Files))
                QFile::remove(f.filePath());
        for (const QFileInfo& f : QDir(copiasBuzon.filePath(usuario)).entryInfoList(QDir::Files))
            QFile::copy(f.filePath(), buzon + QStringLiteral("/new/") + f.fileName());
        // Files put back within the second of the last sync can go unseen by the server's
        // index: without it, the server lists the folder again.
        for (const QFileInfo& f : QDir(buzon).entryInfoList({QStringLiteral("dovecot*")}, QDir::Files))
            QFile::remove(f.filePath());
    };
    // Integer division, so a mailbox under 1 MB prints 0.
    std::printf("Mailboxes ready (%lld MB for %d messages) in %.1f s\n", bytesBuzon / (1024 * 1024), tamanos.last(),
        static_cast<double>(reloj.elapsed()) / 1000.0);
    std::fflush(stdout);

    ServidorMariaDB* mariadb = nullptr;
    qint64 pidMariaDB = 0;
    if (motores.contains(QStringLiteral("mariadb"))) {
        mariadb = &ServidorMariaDB::instancia();
        // The pid file is looked for in the temporary folder named after this process's pid. If it
        // cannot be read, pidMariaDB stays 0: server CPU is then reported as 0 and no round trips
        // are counted.
        QFile pid(QDir::tempPath() + QStringLiteral("/velmoran-mariadb-%1/mysqld.pid").arg(QCoreApplication::applicationPid()));
        if (pid.open(QIODevice::ReadOnly))
            pidMariaDB = pid.readAll().trimmed().toLongLong();
        // A connection of the parent's own, used only for the general log; failing to open it
        // stops the benchmark.
        QSqlDatabase estado = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("estado"));
        estado.setHostName(QStringLiteral("127.0.0.1"));
        estado.setPort(mariadb->puerto());
        estado.setUserName(mariadb->usuario());
        estado.setPassword(mariadb->contrasena());
        if (!estado.open())
            throw std::runtime_error("cannot read the MariaDB server's counters");
        contadorViajes = ContadorViajes{QStringLiteral("estado")};
    }

    struct Caso {
        QString motor;
        int mensajes;
        QStringList argsBD;
    };
    QList<Caso> casos;
    // Each engine and size gets its database filled ahead: a SQLite file per size, or a MariaDB
    // database given the schema script. It is closed and md cleared before any child opens it.
    for (const QString& motor : motores) {
        for (int n : tamanos) {
            Caso c{motor, n, {}};
            Tmd datos;
            md = &datos;
            if (motor == QLatin1String("sqlite")) {
                const QString fichero = ruta(QStringLiteral("velmoran-%1.db").arg(n));
                datos.abrirSQLite(fichero);
                c.argsBD = QStringList{QStringLiteral("--motor"), motor, QStringLiteral("--bd"), fichero};
            } else {
                const QString nombre = QStringLiteral("velmoran_banco_%1").arg(n);
                mariadb->crearBD(nombre);
                datos.abrirServidor(QStringLiteral("QMYSQL"), MotorBD::MySQL, QStringLiteral("127.0.0.1"), mariadb->puerto(), nombre,
                    mariadb->usuario(), mariadb->contrasena());
                QFile script(QStringLiteral(":/sql/mysql.sql"));
                script.open(QIODevice::ReadOnly);
                ejecutarScript(datos.bd(), QString::fromUtf8(script.readAll()));
                c.argsBD = QStringList{QStringLiteral("--motor"), motor, QStringLiteral("--bd"), nombre, QStringLiteral("--puertobd"),
                    QString::number(mariadb->puerto()), QStringLiteral("--usuariobd"), mariadb->usuario(), QStringLiteral("--clavebd"),
                    mariadb->contrasena()};
            }
            // The fixture is loaded from the mailbox of this size, through the same server and
            // password the children use.
            BaseDatosBanco::cargar(datos, dovecot.servidor(), usuarios[n], clave);
            datos.cerrar();
            md = nullptr;
            casos << c;
            std::printf("Database %s for %d messages ready at %.1f s\n", qPrintable(motor), n,
                static_cast<double>(reloj.elapsed()) / 1000.0);
            std::fflush(stdout);
        }
    }

    // One result file for every child; the children run one at a time, so they never share it.
    const QString salida = ruta(QStringLiteral("resultado.txt"));
    const auto argsBuzon = [&](int n) {
        return QStringList{QStringLiteral("--servidor"), dovecot.servidor(), QStringLiteral("--usuario"), usuarios[n],
            QStringLiteral("--clave"), clave, QStringLiteral("--certificado"), ruta(QStringLiteral("certificado.pem"))};
    };

    // Checks that delete spam: attachments (whole message in hand) on or off, copy off or on.
    struct Variante {
        const char* nombre;
        bool adjuntos;
        bool copia;
    };
    // Variants 0 and 1, and 2 and 3, differ only in the copy, which the copy-cost lines below rely
    // on.
    const Variante variantes[] = {{"delete", true, false}, {"delete+copy", true, true},
        {"delete, headers", false, false}, {"delete+copy, headers", false, true}};
    struct Fila {
        Caso caso;
        Resumen suelo, comprobacion;
        Medida primera;
        Resumen sueloCanalizado;
        // The "cancelado" figure of each cancelled run; a run where the timer never fired counts
        // as 0.
        QList<double> cancelaciones; // ms from "Cancelar" to the check's end
        QString etiquetas;
        QList<Resumen> eliminando;
        QStringList copias;
        Resumen puntuacion;
        QString etiquetasPuntuacion;
        Resumen predeterminada;
        QString etiquetasPredeterminada;
    };
    QList<Fila> filas;
    for (const Caso& c : casos) {
        const QStringList suelo = QStringList{QStringLiteral("--modo"), QStringLiteral("suelo")} + argsBuzon(c.mensajes);
        // The same commands pipelined, eight messages ahead: the protocol's own limit.
        const QStringList sueloCanalizado = suelo + QStringList{QStringLiteral("--envuelo"), QStringLiteral("8")};
        const QStringList comprobacion = QStringList{QStringLiteral("--modo"), QStringLiteral("comprobacion")} + argsBuzon(c.mensajes) + c.argsBD;
        // Only MariaDB rows watch a server pid; with 0, contarViajes returns 0.
        const qint64 pidBD = c.motor == QLatin1String("mariadb") ? pidMariaDB : 0;
        // Warms the server's index of the mailbox and the page cache; not counted.
        ejecutarHijo(suelo, salida, 0);
        // The first check sees every message for the first time (history inserts);
        // the later ones find them all in the history, as a check on a timer does.
        Fila f;
        f.caso = c;
        // One run only, reported as it is, with no median.
        f.primera = ejecutarHijo(comprobacion, salida, pidBD);
        QList<Medida> ss, cs, sc;
        // Floor, pipelined floor and check alternate within each repetition, so slow moments of
        // the machine spread over all three.
        for (int r = 0; r < repeticiones; ++r) {
            ss << ejecutarHijo(suelo, salida, 0);
            sc << ejecutarHijo(sueloCanalizado, salida, 0);
            cs << ejecutarHijo(comprobacion, salida, pidBD);
        }
        f.suelo = resumir(ss);
        f.sueloCanalizado = resumir(sc);
        f.comprobacion = resumir(cs);
        // Round trips, in runs of their own (the server's log slows it).
        const auto contarViajes = [&](const QStringList& argumentos) {
            if (!contadorViajes || pidBD == 0)
                return 0.0;
            contadorViajes->empezar();
            ejecutarHijo(argumentos, salida, 0);
            return static_cast<double>(contadorViajes->terminar()) / c.mensajes;
        };
        f.comprobacion.viajes = contarViajes(comprobacion);
        // N timed runs of a variant, then its round trips; and its verdicts.
        const auto serie = [&](const QStringList& argumentos, Resumen& resumen, QString& etiquetas) {
            QList<Medida> ms;
            for (int r = 0; r < repeticiones; ++r)
                ms << ejecutarHijo(argumentos, salida, pidBD);
            resumen = resumir(ms);
            resumen.viajes = contarViajes(argumentos);
            // The verdicts of the last timed run of the series.
            etiquetas = ms.last().datos.value(QStringLiteral("etiquetas"));
        };
        // --juzga sets both score minimums to 1 in the child.
        serie(comprobacion + QStringList{QStringLiteral("--juzga"), QStringLiteral("1")}, f.puntuacion, f.etiquetasPuntuacion);
        // A new user's settings: headers (and the score's first body lines) only, no history.
        serie(comprobacion + QStringList{QStringLiteral("--predeterminado"), QStringLiteral("1")}, f.predeterminada,
            f.etiquetasPredeterminada);
        if (eliminar) {
            // The arguments of variant v: --eliminar 1 plus its --adjuntos and --copia.
            const auto eliminando = [&](size_t v) {
                return comprobacion
                    + QStringList{QStringLiteral("--eliminar"), QStringLiteral("1"), QStringLiteral("--adjuntos"),
                        QLatin1String(variantes[v].adjuntos ? "1" : "0"), QStringLiteral("--copia"),
                        QLatin1String(variantes[v].copia ? "1" : "0")};
            };
            QList<QList<Medida>> porVariante(std::size(variantes));
            // Interleaved, so that the machine's noise falls on every variant alike.
            for (int r = 0; r < repeticiones; ++r)
                for (size_t v = 0; v < std::size(variantes); ++v) {
                    porVariante[static_cast<qsizetype>(v)] << ejecutarHijo(eliminando(v), salida, pidBD);
                    // Each deletion run is followed by a restore, as its deletions are final.
                    restaurarBuzon(usuarios[c.mensajes]);
                }
            for (size_t v = 0; v < std::size(variantes); ++v) {
                const QList<Medida>& m = porVariante[static_cast<qsizetype>(v)];
                f.eliminando << resumir(m);
                f.eliminando.last().viajes = contarViajes(eliminando(v));
                // The trip-counting run also deletes, so the mailbox is restored again.
                restaurarBuzon(usuarios[c.mensajes]);
                // Kept as "deleted/copies", e.g. "150/150", from the last timed run of the
                // variant.
                f.copias << m.last().datos.value(QStringLiteral("eliminados")) + QLatin1Char('/')
                        + m.last().datos.value(QStringLiteral("copias"));
            }
        }
        // Last, as a cancelled check leaves the mailbox half recorded.
        for (int r = 0; r < repeticiones; ++r)
            f.cancelaciones << ejecutarHijo(comprobacion + QStringList{QStringLiteral("--cancelar"), QStringLiteral("100")}, salida, pidBD)
                                   .datos.value(QStringLiteral("cancelado"))
                                   .toDouble();
        // The verdicts shown are those of the last timed check; the warning compares the last
        // check and the last floor with the mailbox size.
        f.etiquetas = cs.last().datos.value(QStringLiteral("etiquetas"));
        if (cs.last().datos.value(QStringLiteral("mensajes")).toInt() != c.mensajes
            || ss.last().datos.value(QStringLiteral("mensajes")).toInt() != c.mensajes)
            std::printf("WARNING: %s/%d: the check recorded %s messages, the floor read %s\n", qPrintable(c.motor), c.mensajes,
                qPrintable(cs.last().datos.value(QStringLiteral("mensajes"))), qPrintable(ss.last().datos.value(QStringLiteral("mensajes"))));
        filas << f;
        std::printf("%s/%d measured at %.1f s\n", qPrintable(c.motor), c.mensajes, static_cast<double>(reloj.elapsed()) / 1000.0);
        std::fflush(stdout);
    }

    // Figures per row: floor rows have no database, so their server CPU and trips print as 0.
    std::printf("\nMedians of %d runs (wall and CPU of the client process; peak RSS of the whole child process).\n", repeticiones);
    std::printf("Window: main window, offscreen. DB server CPU: mariadbd during the run.\n\n");
    std::printf("%-8s %6s  %-20s %9s %9s %9s %10s %10s %12s %12s\n", "backend", "msgs", "run", "wall s", "CPU s", "RSS MB", "ms/msg",
        "CPU ms/msg", "DB server s", "DB trips/msg");
    for (const Fila& f : filas) {
        // A double, so the per-message figures are not cut by integer division: 2.0 s over 200
        // messages prints 10.000 ms/msg.
        const double n = f.caso.mensajes;
        const auto linea = [&](const char* que, double pared, double cpu, double pico, double servidor, double viajes) {
            std::printf("%-8s %6d  %-20s %9.2f %9.2f %9.1f %10.3f %10.3f %12.2f %12.2f\n", qPrintable(f.caso.motor), f.caso.mensajes, que,
                pared, cpu, pico, pared / n * 1000.0, cpu / n * 1000.0, servidor, viajes);
        };
        linea("floor", f.suelo.pared, f.suelo.cpu, f.suelo.pico, 0, 0);
        linea("floor piped", f.sueloCanalizado.pared, f.sueloCanalizado.cpu, f.sueloCanalizado.pico, 0, 0);
        linea("check", f.comprobacion.pared, f.comprobacion.cpu, f.comprobacion.pico, f.comprobacion.servidorBD, f.comprobacion.viajes);
        linea("first check", f.primera.pared, f.primera.cpu, f.primera.picoMB, f.primera.cpuServidorBD, 0);
        linea("score judging", f.puntuacion.pared, f.puntuacion.cpu, f.puntuacion.pico, f.puntuacion.servidorBD, f.puntuacion.viajes);
        linea("default settings", f.predeterminada.pared, f.predeterminada.cpu, f.predeterminada.pico, f.predeterminada.servidorBD,
            f.predeterminada.viajes);
        for (qsizetype v = 0; v < f.eliminando.size(); ++v) {
            const Resumen& e = f.eliminando[v];
            linea(variantes[v].nombre, e.pared, e.cpu, e.pico, e.servidorBD, e.viajes);
        }
        // The 1e-9 floor keeps the CPU ratio finite when the floor's CPU reads 0.
        std::printf("%-8s %6d  check/floor %.2f (wall), %.2f (client CPU); verdicts: %s\n", qPrintable(f.caso.motor), f.caso.mensajes,
            f.comprobacion.pared / f.suelo.pared, f.comprobacion.cpu / std::max(1e-9, f.suelo.cpu), qPrintable(f.etiquetas));
        std::printf("%-8s %6d  check/pipelined floor %.2f (wall); score judging %.2f, verdicts: %s\n", qPrintable(f.caso.motor),
            f.caso.mensajes, f.comprobacion.pared / f.sueloCanalizado.pared, f.puntuacion.pared / f.sueloCanalizado.pared,
            qPrintable(f.etiquetasPuntuacion));
        std::printf("%-8s %6d  default settings/pipelined floor %.2f (wall), verdicts: %s\n", qPrintable(f.caso.motor), f.caso.mensajes,
            f.predeterminada.pared / f.sueloCanalizado.pared, qPrintable(f.etiquetasPredeterminada));
        std::printf("%-8s %6d  \"Cancelar\" 0.1 s into the check, to its end: median %.1f ms, worst %.1f ms\n", qPrintable(f.caso.motor),
            f.caso.mensajes, mediana(f.cancelaciones),
            f.cancelaciones.isEmpty() ? 0.0 : *std::max_element(f.cancelaciones.cbegin(), f.cancelaciones.cend()));
        // Printed only when --eliminar ran all four variants.
        if (f.eliminando.size() == 4) {
            // What one copy costs: the difference between the runs with and without it.
            const double copias = std::max(1.0, f.copias[1].section(QLatin1Char('/'), 1).toDouble());
            for (int par : {0, 2})
                std::printf("%-8s %6d  copy cost (%s): %+.3f ms wall, %+.3f ms CPU per copied message; deleted/copies %s, %s\n",
                    qPrintable(f.caso.motor), f.caso.mensajes, par == 0 ? "message in hand" : "retrieved",
                    (f.eliminando[par + 1].pared - f.eliminando[par].pared) / copias * 1000.0,
                    (f.eliminando[par + 1].cpu - f.eliminando[par].cpu) / copias * 1000.0, qPrintable(f.copias[par]),
                    qPrintable(f.copias[par + 1]));
        }
        std::printf("\n");
    }
    // For each engine with at least two sizes, compares the check's ms per message at the first
    // and last size: 0.500 at 200 and 0.550 at 2000 print +10.0%.
    for (const QString& motor : motores) {
        QList<const Fila*> de;
        for (const Fila& f : filas)
            if (f.caso.motor == motor)
                de << &f;
        if (de.size() < 2)
            continue;
        const double a = de.first()->comprobacion.pared / de.first()->caso.mensajes * 1000.0;
        const double b = de.last()->comprobacion.pared / de.last()->caso.mensajes * 1000.0;
        std::printf("%s: check ms per message %.3f at %d, %.3f at %d (%+.1f%%)\n", qPrintable(motor), a, de.first()->caso.mensajes, b,
            de.last()->caso.mensajes, (b / a - 1.0) * 100.0);
    }
    std::printf("Total run %.1f s\n", static_cast<double>(reloj.elapsed()) / 1000.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // "--hijo" as the first argument marks a measured child, whose options follow as pairs;
        // any other command line is the parent's.
        if (argc > 1 && qstrcmp(argv[1], "--hijo") == 0) {
            const Argumentos a = leerArgumentos(2, argc, argv);
            // Qt's own argument parsing must not see ours.
            int uno = 1;
            if (a["modo"] == QLatin1String("suelo"))
                return hijoSuelo(uno, argv, a);
            return hijoComprobacion(uno, argv, a);
        }
        return padre(argc, argv);
    } catch (const std::exception& e) {
        // Any exception, in the parent or in a child, prints its message and exits with status 1.
        std::fprintf(stderr, "bench_comprobacion: %s\n", e.what());
        return 1;
    }
}
