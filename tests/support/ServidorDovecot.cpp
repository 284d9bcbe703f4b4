#include "support/ServidorDovecot.h"
#include "support/ServidoresCompartidos.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <array>
#include <csignal>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Mail processes cannot run as root; the mailboxes belong to "nobody".
constexpr int uidCorreo = 65534;
constexpr int gidCorreo = 65534;

QString programaDovecot()
{
    return QStringLiteral("/usr/sbin/dovecot");
}

// Ports free when looked at, and different from one another: held together while picked.
std::array<quint16, 3> puertosLibres()
{
    // The three listeners stay open together while their ports are read, so the system cannot hand
    // out the same port twice; all are released on return.
    std::array<QTcpServer, 3> s;
    std::array<quint16, 3> puertos{};
    for (size_t i = 0; i < s.size(); ++i) {
        if (!s[i].listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error(("no free port on 127.0.0.1: " + s[i].errorString()).toStdString());
        puertos[i] = s[i].serverPort();
    }
    return puertos;
}

void escribirFichero(const QString& ruta, const QByteArray& contenido)
{
    QFile f(ruta);
    // A short write is treated as a failure too.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(contenido) != contenido.size())
        throw std::runtime_error(("cannot write " + ruta).toStdString());
}

void cederACorreo(const QString& ruta)
{
    // Fails unless the process may change file owners; the mail processes read the mailbox as that
    // user.
    if (::chown(QFile::encodeName(ruta).constData(), uidCorreo, gidCorreo) != 0)
        throw std::runtime_error(("chown failed on " + ruta).toStdString());
}

} // namespace

ServidorDovecot& ServidorDovecot::instancia()
{
    // Built on first call; destroyed when the program exits, which stops a server of its own.
    static ServidorDovecot servidor;
    return servidor;
}

ServidorDovecot::ServidorDovecot()
{
    if (!QFile::exists(programaDovecot()))
        throw std::runtime_error("Dovecot is not installed: /usr/sbin/dovecot not found (apt-get install dovecot-pop3d)");

    carpeta_ = ServidoresCompartidos::carpeta(QStringLiteral("dovecot"));
    // An empty folder name from ServidoresCompartidos means this process runs its own server.
    compartido_ = !carpeta_.isEmpty();
    if (!compartido_)
        carpeta_ = QDir::tempPath() + QStringLiteral("/velmoran-dovecot-%1").arg(QCoreApplication::applicationPid());
    if (compartido_) {
        const auto estado = ServidoresCompartidos::leerEstado(carpeta_);
        // A state that is not empty means a server is already running in that folder: only its
        // ports are taken and nothing is started.
        if (!estado.isEmpty()) {
            puerto_ = static_cast<quint16>(estado.value(QStringLiteral("puerto")));
            puertoTLS_ = static_cast<quint16>(estado.value(QStringLiteral("puertoTLS")));
            puertoIntrospeccion_ = static_cast<quint16>(estado.value(QStringLiteral("puertoIntrospeccion")));
            return;
        }
    }
    // Leftovers of an earlier run would be read by the new server, so the folder is emptied first.
    QDir(carpeta_).removeRecursively();
    QDir().mkpath(carpeta_ + QStringLiteral("/correo"));
    // The auth process runs as Dovecot's own user and must reach the users file.
    ::chmod(QFile::encodeName(carpeta_).constData(), 0755);
    QDir().mkpath(carpeta_ + QStringLiteral("/usuarios"));
    ::chmod(QFile::encodeName(carpeta_ + QStringLiteral("/usuarios")).constData(), 0755);

    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-keyout"), carpeta_ + QStringLiteral("/clave.pem"), QStringLiteral("-out"),
            carpeta_ + QStringLiteral("/certificado.pem"), QStringLiteral("-days"), QStringLiteral("2"),
            QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
    // Gives openssl 30 seconds; its merged output is the failure message.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        throw std::runtime_error("openssl could not make the test certificate: " + openssl.readAll().toStdString());

    // The ports are only free when they were looked at: another program may take one before
    // Dovecot binds it, and then Dovecot says so and stops.
    for (int intento = 1;; ++intento) {
        // Up to five attempts, each with new ports.
        if (arrancar())
            break;
        if (intento == 5)
            throw std::runtime_error(("dovecot found no free ports: " + registro()).toStdString());
    }
    // Written only after a server is answering, so a process that reads the state finds it ready.
    if (compartido_)
        ServidoresCompartidos::escribirEstado(carpeta_,
            {{QStringLiteral("pid"), pid_}, {QStringLiteral("puerto"), puerto_}, {QStringLiteral("puertoTLS"), puertoTLS_},
                {QStringLiteral("puertoIntrospeccion"), puertoIntrospeccion_}});
}

bool ServidorDovecot::arrancar()
{
    // New ports on every attempt, so a retry does not reuse the one that was taken.
    const auto [pop3, pop3s, introspeccion] = puertosLibres();
    puerto_ = pop3;
    puertoTLS_ = pop3s;
    puertoIntrospeccion_ = introspeccion;
    // The logs are removed so that an "Address already in use" from an earlier attempt is not
    // taken for this one.
    QFile::remove(carpeta_ + QStringLiteral("/dovecot.log"));
    QFile::remove(carpeta_ + QStringLiteral("/salida.log"));
    const QString c = carpeta_;
    // %1 is the folder, %2 the POP3 port and %3 the implicit TLS port. Passwords come from a
    // passwd-file per user, and XOAUTH2 and OAUTHBEARER go to the oauth2 passdb.
    const QString conf = QStringLiteral(R"(protocols = pop3
listen = 127.0.0.1
base_dir = %1/run
state_dir = %1/state
log_path = %1/dovecot.log
ssl = yes
ssl_cert = <%1/certificado.pem
ssl_key = <%1/clave.pem
disable_plaintext_auth = no
auth_mechanisms = plain xoauth2 oauthbearer
auth_failure_delay = 0
mail_location = maildir:%1/correo/%u
passdb {
  driver = passwd-file
  args = scheme=PLAIN %1/usuarios/%u
}
passdb {
  driver = oauth2
  mechanisms = xoauth2 oauthbearer
  args = %1/oauth2.conf
}
userdb {
  driver = passwd-file
  args = %1/usuarios/%u
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = %2
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = %3
    ssl = yes
  }
}
)")
                             .arg(c)
                             .arg(puerto_)
                             .arg(puertoTLS_);
    escribirFichero(carpeta_ + QStringLiteral("/dovecot.conf"), conf.toUtf8());
    // Tokens are asked about at the test's authorization server, which listens on this port.
    escribirFichero(carpeta_ + QStringLiteral("/oauth2.conf"),
        QStringLiteral("introspection_mode = post\n"
                       "introspection_url = http://127.0.0.1:%1/introspeccion\n"
                       "force_introspection = yes\n"
                       "username_attribute = username\n"
                       "active_attribute = active\n"
                       "active_value = true\n")
            .arg(puertoIntrospeccion_)
            .toUtf8());
    ::chmod(QFile::encodeName(carpeta_ + QStringLiteral("/oauth2.conf")).constData(), 0644);

    QProcess servidor;
    servidor.setProgram(programaDovecot());
    // -F keeps Dovecot in the foreground, so the pid obtained is the server itself and kill
    // reaches it.
    servidor.setArguments({QStringLiteral("-F"), QStringLiteral("-c"), carpeta_ + QStringLiteral("/dovecot.conf")});
    servidor.setStandardOutputFile(carpeta_ + QStringLiteral("/salida.log"));
    servidor.setStandardErrorFile(carpeta_ + QStringLiteral("/salida.log"));
    // Detached, so the server outlives this QProcess object and the test program.
    if (!servidor.startDetached(&pid_))
        throw std::runtime_error("dovecot could not be started");

    QElapsedTimer reloj;
    reloj.start();
    for (;;) {
        QTcpSocket prueba;
        prueba.connectToHost(QHostAddress::LocalHost, puerto_);
        // Ready only once a connection gets the "+OK" greeting, not merely once the port accepts.
        if (prueba.waitForConnected(1000) && prueba.waitForReadyRead(2000) && prueba.readAll().startsWith("+OK"))
            return true;
        // Dovecot stops by itself when it cannot listen.
        if (registro().contains(QStringLiteral("Address already in use"))) {
            // The process has already stopped, so there is nothing for the destructor to kill.
            pid_ = 0;
            return false;
        }
        // More than 15 seconds without a greeting or a bind failure ends the start with the log.
        if (reloj.elapsed() > 15000)
            throw std::runtime_error(("dovecot did not start: " + registro()).toStdString());
        QThread::msleep(50);
    }
}

ServidorDovecot::~ServidorDovecot()
{
    // A shared server is left for the program's next case; tests/servidores.sh stops it.
    if (compartido_)
        return;
    // SIGTERM, then a check every 50 ms for up to 5 seconds whether the process still exists.
    if (pid_ > 0) {
        ::kill(static_cast<pid_t>(pid_), SIGTERM);
        for (int i = 0; i < 100 && ::kill(static_cast<pid_t>(pid_), 0) == 0; ++i)
            QThread::msleep(50);
    }
    // Removed even when the process has not yet exited.
    QDir(carpeta_).removeRecursively();
}

QString ServidorDovecot::servidor() const
{
    return QStringLiteral("127.0.0.1:%1").arg(puerto_);
}

QList<QSslCertificate> ServidorDovecot::certificados() const
{
    return QSslCertificate::fromPath(ficheroCertificados());
}

QString ServidorDovecot::ficheroCertificados() const
{
    return carpeta_ + QStringLiteral("/certificado.pem");
}

QString ServidorDovecot::crearBuzon(const QString& contrasena, const QList<QByteArray>& mensajes)
{
    // Unique among the cases that share the server, each a process of its own.
    const QString usuario = QStringLiteral("usuario%1_%2").arg(QCoreApplication::applicationPid()).arg(++usuarios_);
    const QString buzon = carpeta_ + QStringLiteral("/correo/") + usuario;
    // The Maildir root and its new, cur and tmp folders, each handed to the mail user.
    for (const char* sub : {"", "/new", "/cur", "/tmp"}) {
        QDir().mkpath(buzon + QLatin1String(sub));
        cederACorreo(buzon + QLatin1String(sub));
    }
    // Names that sort in message order: Dovecot numbers new mail by them.
    for (int i = 0; i < mensajes.size(); ++i) {
        // For example, message 0 becomes "1700000000.M0P1.velmoran" and message 1
        // "1700000001.M1P1.velmoran"; the leading numbers keep the same number of digits, so the
        // names sort in order.
        const QString fichero = buzon + QStringLiteral("/new/%1.M%2P1.velmoran").arg(1700000000 + i).arg(i);
        escribirFichero(fichero, mensajes[i]);
        cederACorreo(fichero);
    }

    // One users file per user: Dovecot reads a changed file at most once a second.
    const QString fichero = carpeta_ + QStringLiteral("/usuarios/") + usuario;
    // A passwd-file line: user, plain password, uid, gid, an empty field, then the mailbox as
    // home, e.g. "usuario4321_1:{PLAIN}secreto:65534:65534::<folder>/correo/usuario4321_1::".
    escribirFichero(fichero,
        QStringLiteral("%1:{PLAIN}%2:%3:%4::%5::\n").arg(usuario, contrasena).arg(uidCorreo).arg(gidCorreo).arg(buzon).toUtf8());
    ::chmod(QFile::encodeName(fichero).constData(), 0644);
    return usuario;
}

QString ServidorDovecot::carpetaBuzon(const QString& usuario) const
{
    return carpeta_ + QStringLiteral("/correo/") + usuario;
}

int ServidorDovecot::mensajesEnBuzon(const QString& usuario) const
{
    const QString buzon = carpetaBuzon(usuario);
    // Counts both new and seen messages; only deleted ones are gone from both folders.
    return static_cast<int>(QDir(buzon + QStringLiteral("/new")).entryList(QDir::Files).size()
        + QDir(buzon + QStringLiteral("/cur")).entryList(QDir::Files).size());
}

QString ServidorDovecot::registro() const
{
    QFile f(carpeta_ + QStringLiteral("/dovecot.log"));
    QFile s(carpeta_ + QStringLiteral("/salida.log"));
    // Dovecot's log first, then its standard output and error; a file that is missing is skipped.
    QByteArray texto;
    if (f.open(QIODevice::ReadOnly))
        texto += f.readAll();
    if (s.open(QIODevice::ReadOnly))
        texto += s.readAll();
    return QString::fromUtf8(texto);
}
