#include "support/ServidorMariaDB.h"
#include "support/ServidoresCompartidos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString programa(const QString& nombre)
{
    // Looks in PATH first, then in /usr/sbin and /usr/bin, where the server programs are often
    // installed outside an ordinary user's PATH.
    QString ruta = QStandardPaths::findExecutable(nombre);
    if (ruta.isEmpty())
        ruta = QStandardPaths::findExecutable(nombre, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    if (ruta.isEmpty())
        throw std::runtime_error(("MariaDB is not installed: " + nombre.toStdString()
            + " not found (apt-get install mariadb-server)").c_str());
    return ruta;
}

int puertoLibre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    // The listener closes on return, so the port is only free when it was looked at.
    return s.serverPort();
}

// The last lines of a server's log, for a failure message that says why.
QString colaRegistro(const QString& ruta, int lineas = 25)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(%1 cannot be read: %2)").arg(ruta, f.errorString());
    QStringList todas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return todas.mid(std::max<qsizetype>(0, todas.size() - lineas)).join(QLatin1Char('\n'));
}

QStringList comoRoot()
{
    // mariadbd refuses to run as root unless told so, so --user=root is added only when the
    // effective user is root.
    return geteuid() == 0 ? QStringList{QStringLiteral("--user=root")} : QStringList{};
}

} // namespace

ServidorMariaDB& ServidorMariaDB::instancia()
{
    static ServidorMariaDB servidor;
    return servidor;
}

ServidorMariaDB::ServidorMariaDB()
{
    carpeta_ = ServidoresCompartidos::carpeta(QStringLiteral("mariadb"));
    compartido_ = !carpeta_.isEmpty();
    if (!compartido_)
        carpeta_ = QDir::tempPath() + QStringLiteral("/velmoran-mariadb-%1").arg(QCoreApplication::applicationPid());
    // The socket lives in the folder, so root's socket login reaches this server and no other.
    socket_ = carpeta_ + QStringLiteral("/mysqld.sock");
    if (compartido_) {
        const auto estado = ServidoresCompartidos::leerEstado(carpeta_);
        if (!estado.isEmpty()) {
            // A state that is not empty means a server is already running in that folder: only its
            // port is taken and nothing is started.
            puerto_ = static_cast<int>(estado.value(QStringLiteral("puerto")));
            return;
        }
    }

    // Once more in a clean folder: a first failure may be the machine's, not the server's.
    for (int intento = 1;; ++intento) {
        // Empty on success, otherwise the reason for the failure.
        const QString fallo = instalar();
        if (fallo.isEmpty())
            break;
        if (intento == 2)
            throw std::runtime_error(("mariadb-install-db failed twice: " + fallo + "\n--- "
                + carpeta_ + "/instalar.log ends:\n" + colaRegistro(carpeta_ + QStringLiteral("/instalar.log")))
                    .toStdString());
    }

    // The free port is only free when it was looked at: another program may take it before
    // the server binds it, and then the server says so in its log and stops.
    for (int intento = 1;; ++intento) {
        puerto_ = puertoLibre();
        // Removed so that a bind error from an earlier attempt is not read as this attempt's.
        QFile::remove(carpeta_ + QStringLiteral("/error.log"));
        QProcess servidor;
        servidor.setProgram(programa(QStringLiteral("mariadbd")));
        servidor.setArguments(QStringList{QStringLiteral("--no-defaults"),
                                  QStringLiteral("--datadir=") + carpeta_ + QStringLiteral("/datos"),
                                  QStringLiteral("--socket=") + socket_, QStringLiteral("--port=%1").arg(puerto_),
                                  QStringLiteral("--bind-address=127.0.0.1"),
                                  QStringLiteral("--pid-file=") + carpeta_ + QStringLiteral("/mysqld.pid"),
                                  QStringLiteral("--log-error=") + carpeta_ + QStringLiteral("/error.log"),
                                  QStringLiteral("--tmpdir=") + carpeta_ + QStringLiteral("/tmp"),
                                  QStringLiteral("--innodb-buffer-pool-size=64M"),
                                  QStringLiteral("--innodb-log-file-size=16M"),
                                  QStringLiteral("--innodb-flush-log-at-trx-commit=2"), QStringLiteral("--skip-log-bin"),
                                  QStringLiteral("--character-set-server=utf8mb4"),
                                  QStringLiteral("--collation-server=utf8mb4_general_ci")}
            + comoRoot());
        servidor.setStandardOutputFile(QProcess::nullDevice());
        servidor.setStandardErrorFile(carpeta_ + QStringLiteral("/stderr.log"));
        // Detached, so the server outlives this QProcess object; pid_ is what the destructor and
        // the retry kill.
        if (!servidor.startDetached(&pid_))
            throw std::runtime_error("mariadbd could not be started");
        if (esperarArranque())
            break;
        if (intento == 5)
            throw std::runtime_error(("mariadbd found no free port; " + carpeta_ + "/error.log ends:\n"
                + colaRegistro(carpeta_ + QStringLiteral("/error.log")))
                    .toStdString());
        ::kill(static_cast<pid_t>(pid_), SIGKILL);
        pid_ = 0;
    }
    // TCP clients log in as this user with a password; root is reachable only over the socket.
    administrar(QStringLiteral("CREATE USER 'velmoran'@'127.0.0.1' IDENTIFIED BY 'prueba-velmoran'"));
    administrar(QStringLiteral("GRANT ALL ON *.* TO 'velmoran'@'127.0.0.1'"));
    // Written only after the server answers and the user exists, so a process that reads the state
    // can use it at once.
    if (compartido_)
        ServidoresCompartidos::escribirEstado(carpeta_, {{QStringLiteral("pid"), pid_}, {QStringLiteral("puerto"), puerto_}});
}

QString ServidorMariaDB::instalar()
{
    // Each attempt starts from an empty folder, so a failed first try leaves nothing behind.
    QDir(carpeta_).removeRecursively();
    QDir().mkpath(carpeta_ + QStringLiteral("/datos"));
    // Each server starting up deletes the temporary tables it finds in its temporary
    // folder, whoever made them: in the shared one, another test program's server starting
    // beside this one took the tables the installation was filling.
    QDir().mkpath(carpeta_ + QStringLiteral("/tmp"));
    QProcess instalar;
    instalar.setProcessChannelMode(QProcess::MergedChannels);
    instalar.start(programa(QStringLiteral("mariadb-install-db")),
        QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + carpeta_ + QStringLiteral("/datos"),
            QStringLiteral("--tmpdir=") + carpeta_ + QStringLiteral("/tmp"),
            QStringLiteral("--log-error=") + carpeta_ + QStringLiteral("/instalar.log"),
            QStringLiteral("--auth-root-authentication-method=socket"), QStringLiteral("--skip-test-db")}
            + comoRoot());
    // After two minutes without an end the installer is killed and reaped before the failure is
    // reported.
    if (!instalar.waitForFinished(120000)) {
        instalar.kill();
        instalar.waitForFinished();
        return QStringLiteral("no answer in 2 minutes");
    }
    // A crash or a non-zero exit returns the installer's merged output as the reason.
    if (instalar.exitStatus() != QProcess::NormalExit || instalar.exitCode() != 0)
        return QString::fromUtf8(instalar.readAll()).trimmed();
    return {};
}

// True once the server answers ping; false when its log shows the TCP port was taken.
bool ServidorMariaDB::esperarArranque()
{
    QElapsedTimer reloj;
    reloj.start();
    for (;;) {
        QProcess ping;
        ping.start(programa(QStringLiteral("mariadb-admin")),
            {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket_, QStringLiteral("-uroot"),
                QStringLiteral("ping")});
        // Each ping gets up to 10 seconds; only an exit code of 0 counts as up.
        ping.waitForFinished(10000);
        if (ping.exitCode() == 0)
            return true;
        QFile registro(carpeta_ + QStringLiteral("/error.log"));
        // "Bind on TCP/IP port" in the log means another program holds the port, so the caller
        // retries with another.
        if (registro.open(QIODevice::ReadOnly) && registro.readAll().contains("Bind on TCP/IP port"))
            return false;
        // More than 60 seconds without an answer or a bind error ends the start with the log's
        // tail.
        if (reloj.elapsed() > 60000)
            throw std::runtime_error(("mariadbd did not start; " + carpeta_ + "/error.log ends:\n"
                + colaRegistro(carpeta_ + QStringLiteral("/error.log")))
                    .toStdString());
        QThread::msleep(200);
    }
}

ServidorMariaDB::~ServidorMariaDB()
{
    // A shared server is left for the program's next case; tests/servidores.sh stops it.
    if (compartido_)
        return;
    // SIGTERM, then a check every 100 ms for up to 10 seconds, then SIGKILL whether or not it has
    // stopped.
    if (pid_ > 0) {
        ::kill(static_cast<pid_t>(pid_), SIGTERM);
        for (int i = 0; i < 100 && ::kill(static_cast<pid_t>(pid_), 0) == 0; ++i)
            QThread::msleep(100);
        ::kill(static_cast<pid_t>(pid_), SIGKILL);
    }
    QDir(carpeta_).removeRecursively();
}

void ServidorMariaDB::administrar(const QString& sql)
{
    QProcess cliente;
    cliente.setProcessChannelMode(QProcess::MergedChannels);
    cliente.start(programa(QStringLiteral("mariadb")),
        {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket_, QStringLiteral("-uroot"),
            QStringLiteral("-e"), sql});
    // Runs as root over the socket; a timeout after 60 seconds or a non-zero exit raises with the
    // client's output.
    if (!cliente.waitForFinished(60000) || cliente.exitCode() != 0)
        throw std::runtime_error(("mariadb: " + sql + ": " + QString::fromUtf8(cliente.readAll())).toStdString());
}

void ServidorMariaDB::crearBD(const QString& nombre)
{
    // Dropped first, so every call leaves an empty database; backticks quote the name.
    administrar(QStringLiteral("DROP DATABASE IF EXISTS `%1`; CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci")
                    .arg(nombre));
}
