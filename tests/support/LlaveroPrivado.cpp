/*
 * Starts a private dbus-daemon and gnome-keyring-daemon in a temporary folder of their own, then
 * waits until the Secret Service is registered on that bus. The program-wide instance exports its
 * bus address to this process's environment, while each separate one only hands out its address.
 * After startup, bloquear locks the default collection and congelar pauses or resumes the keyring.
 * parar ends both daemons and deletes the folder, which also holds their pid files and logs.
 */
#include "support/LlaveroPrivado.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <stdexcept>

namespace {

// The pid is written as bare decimal text with no newline; the call throws if the file cannot be
// opened.
void escribirPid(const QString& ruta, qint64 pid)
{
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(("cannot write " + ruta).toStdString());
    f.write(QByteArray::number(pid));
}

} // namespace

// A function-local static is built on the first call and destroyed at program exit, and its
// destructor runs parar.
LlaveroPrivado& LlaveroPrivado::instancia()
{
    static LlaveroPrivado llavero(true);
    return llavero;
}

std::unique_ptr<LlaveroPrivado> LlaveroPrivado::aparte()
{
    // Plain new is used because the constructor is private, which make_unique could not reach.
    return std::unique_ptr<LlaveroPrivado>(new LlaveroPrivado(false));
}

LlaveroPrivado::LlaveroPrivado(bool delPrograma)
    : delPrograma_(delPrograma)
{
    try {
        arrancar();
    } catch (...) {
        // A half-started keyring would outlive the program: no destructor runs for it.
        parar();
        throw;
    }
}

void LlaveroPrivado::arrancar()
{
    // Both fixed paths are checked before any folder or process is created, so a missing daemon
    // leaves nothing to clean up.
    for (const char* programa : {"/usr/bin/dbus-daemon", "/usr/bin/gnome-keyring-daemon"})
        if (!QFile::exists(QLatin1String(programa)))
            throw std::runtime_error(std::string(programa) + " not found (apt-get install dbus gnome-keyring)");

    static int otros = 0;
    // With pid 4242, the program's folder is velmoran-llavero-4242 under the temp path; separate
    // keyrings get -4242-1, -4242-2 and so on.
    carpeta_ = QDir::tempPath() + QStringLiteral("/velmoran-llavero-%1").arg(QCoreApplication::applicationPid())
        + (delPrograma_ ? QString() : QStringLiteral("-%1").arg(++otros));
    // Any leftover folder with the same name is removed first; mkpath then creates both the folder
    // and its datos subfolder.
    QDir(carpeta_).removeRecursively();
    QDir().mkpath(carpeta_ + QStringLiteral("/datos"));
    QFile::setPermissions(carpeta_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The bus socket is the file "bus" inside the folder, and the wait loop below polls for
    // exactly that file.
    direccion_ = QStringLiteral("unix:path=%1/bus").arg(carpeta_);

    QProcess bus;
    bus.setProgram(QStringLiteral("/usr/bin/dbus-daemon"));
    // With --nofork the started pid is the daemon itself, so the kill in parar reaches it;
    // startDetached lets it outlive the QProcess object.
    bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + direccion_});
    bus.setStandardOutputFile(carpeta_ + QStringLiteral("/bus.log"));
    bus.setStandardErrorFile(carpeta_ + QStringLiteral("/bus.log"));
    if (!bus.startDetached(&pidBus_))
        throw std::runtime_error("dbus-daemon could not be started");
    // For the test script, which stops what a killed test program left behind.
    escribirPid(carpeta_ + QStringLiteral("/bus.pid"), pidBus_);
    if (delPrograma_)
        qputenv("DBUS_SESSION_BUS_ADDRESS", direccion_.toUtf8());

    // The keyring's files and sockets stay in the test's folder; the login keyring is
    // created and unlocked with the password read from standard input.
    QFile clave(carpeta_ + QStringLiteral("/clave"));
    // The write must report all 8 bytes of the literal, otherwise the keyring would be unlocked
    // with a truncated password.
    if (!clave.open(QIODevice::WriteOnly) || clave.write("velmoran") != 8)
        throw std::runtime_error("cannot write the keyring password file");
    clave.close();
    QProcess llavero;
    llavero.setProgram(QStringLiteral("/usr/bin/gnome-keyring-daemon"));
    llavero.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    // The keyring inherits this process's environment but gets its home, data, runtime folder and
    // bus address overridden, whatever the program's own variable says.
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("HOME"), carpeta_);
    entorno.insert(QStringLiteral("XDG_DATA_HOME"), carpeta_ + QStringLiteral("/datos"));
    entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), carpeta_);
    entorno.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), direccion_);
    llavero.setProcessEnvironment(entorno);
    llavero.setStandardInputFile(clave.fileName());
    llavero.setStandardOutputFile(carpeta_ + QStringLiteral("/llavero.log"));
    llavero.setStandardErrorFile(carpeta_ + QStringLiteral("/llavero.log"));

    // The bus must be up before the keyring registers on it.
    QElapsedTimer reloj;
    // One timer covers both waits: it is never restarted, so bus start and keyring registration
    // share a single 15-second budget.
    reloj.start();
    while (!QFile::exists(carpeta_ + QStringLiteral("/bus"))) {
        if (reloj.elapsed() > 15000)
            throw std::runtime_error("dbus-daemon did not start");
        QThread::msleep(20);
    }
    // The keyring starts only once the bus socket exists.
    if (!llavero.startDetached(&pidLlavero_))
        throw std::runtime_error("gnome-keyring-daemon could not be started");
    escribirPid(carpeta_ + QStringLiteral("/llavero.pid"), pidLlavero_);
    // A connection of its own: the program's shared one may have been made before.
    const QString nombre = QStringLiteral("velmoran-pruebas-llavero");
    for (;;) {
        // Each attempt opens a named connection and drops it on failure so the name can be reused.
        // isConnected short-circuits before interface() is queried, and value() blocks until the
        // bus replies.
        QDBusConnection sesion = QDBusConnection::connectToBus(direccion_, nombre);
        if (sesion.isConnected() && sesion.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value())
            break;
        QDBusConnection::disconnectFromBus(nombre);
        if (reloj.elapsed() > 15000)
            throw std::runtime_error("gnome-keyring-daemon did not register on the private bus");
        QThread::msleep(20);
    }
    QDBusConnection::disconnectFromBus(nombre);
}

LlaveroPrivado::~LlaveroPrivado()
{
    parar();
}

// A connection of its own is used, and Cerrar closes it on every exit, including the throws.
// ReadAlias "default" returns the collection's object path, which Lock then takes inside a list.
void LlaveroPrivado::bloquear()
{
    const QString nombre = QStringLiteral("velmoran-pruebas-bloqueo");
    struct Cerrar {
        QString nombre;
        ~Cerrar() { QDBusConnection::disconnectFromBus(nombre); }
    } cerrar{nombre};
    QDBusConnection bus = QDBusConnection::connectToBus(direccion_, nombre);
    const QString servicio = QStringLiteral("org.freedesktop.secrets");
    const QString raiz = QStringLiteral("/org/freedesktop/secrets");
    const QString interfaz = QStringLiteral("org.freedesktop.Secret.Service");
    QDBusMessage alias = QDBusMessage::createMethodCall(servicio, raiz, interfaz, QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusMessage coleccion = bus.call(alias);
    if (coleccion.type() != QDBusMessage::ReplyMessage || coleccion.arguments().isEmpty())
        throw std::runtime_error("the keyring has no default collection: " + coleccion.errorMessage().toStdString());
    QDBusMessage bloqueo = QDBusMessage::createMethodCall(servicio, raiz, interfaz, QStringLiteral("Lock"));
    bloqueo << QVariant::fromValue(QList<QDBusObjectPath>{qvariant_cast<QDBusObjectPath>(coleccion.arguments().constFirst())});
    const QDBusMessage r = bus.call(bloqueo);
    if (r.type() != QDBusMessage::ReplyMessage)
        throw std::runtime_error("the keyring was not locked: " + r.errorMessage().toStdString());
}

void LlaveroPrivado::congelar(bool congelado)
{
    // This does nothing before the keyring started or after parar cleared its pid.
    if (pidLlavero_ > 0)
        ::kill(static_cast<pid_t>(pidLlavero_), congelado ? SIGSTOP : SIGCONT);
}

// The keyring is continued first because a stopped process keeps SIGTERM pending until it resumes.
// The keyring gets its signal before the bus.
void LlaveroPrivado::parar()
{
    // A frozen keyring ends too.
    congelar(false);
    for (qint64 pid : {pidLlavero_, pidBus_})
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGTERM);
    // Zeroing the pids makes a later congelar or a second parar signal nothing.
    pidLlavero_ = pidBus_ = 0;
    if (!carpeta_.isEmpty())
        QDir(carpeta_).removeRecursively();
}
