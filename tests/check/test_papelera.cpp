// The Papelera: copies kept before a deletion on a real Dovecot, copies that cannot be
// written, the days they are kept, and the copy's own headers.
#include "check/CicloComprobacion.h"
#include "check/Papelera.h"
#include "check/SesionCorreo.h"
#include "core/Errores.h"
#include "support/EntornoPrueba.h"
#include "support/ServidorDovecot.h"
#include "support/VentanaPrueba.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QThread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString clave = QStringLiteral("clave-Papelera-1");

// Used both as the mailbox password given to crearBuzon and as CONTRASENA in the account row, so
// the check can log in to every mailbox these tests create.
QByteArray mensaje(const QString& desde, const QString& asunto, const QString& id)
{
    // A line that begins with a dot and 8-bit text: the copy must keep both as they are.
    return QStringLiteral("Received: from mx (mx [192.0.2.7]) by local\r\n"
                          "Message-Id: <%3>\r\n"
                          "Date: Mon, 21 Jun 2010 12:00:00 +0000\r\n"
                          "From: %1\r\n"
                          "Subject: %2\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n"
                          "\r\n"
                          "cuerpo con cañón\r\n"
                          ".una línea con punto\r\n"
                          "..y otra\r\n")
        .arg(desde, asunto, id)
        .toUtf8();
}

// Gives the permission bits, including setuid, setgid and sticky, or -1 when stat fails. A regular
// file with st_mode 0100600 gives 0600. Because it uses stat, a link reports its target's bits.
int modo(const QString& ruta)
{
    struct stat s {};
    return ::stat(QFile::encodeName(ruta).constData(), &s) == 0 ? static_cast<int>(s.st_mode & 07777) : -1;
}

// A folder nothing can be written into, not even by root (which writes through
// permissions): immutable where the file system allows it, read-only otherwise.
class CarpetaSoloLectura {
public:
    // For root, preparada_ becomes whether the immutable flag could be set. For any other user the
    // chmod to 0500 is taken as enough, and preparada_ keeps its default of true.
    explicit CarpetaSoloLectura(const QString& ruta) : ruta_(ruta)
    {
        if (::geteuid() == 0) {
            // Without the right to mark files immutable (a container) root cannot be kept out.
            inmutable_ = cambiarInmutable(true);
            preparada_ = inmutable_;
        } else {
            ::chmod(QFile::encodeName(ruta).constData(), 0500);
        }
    }
    bool preparada() const { return preparada_; }
    // The immutable flag is cleared first because chmod on an immutable folder fails. The folder
    // is then set to 0700 whatever mode it had before.
    ~CarpetaSoloLectura()
    {
        if (inmutable_)
            cambiarInmutable(false);
        ::chmod(QFile::encodeName(ruta_).constData(), 0700);
    }

private:
    // Reads the current flags and changes only FS_IMMUTABLE_FL, so other flags are written back as
    // they were. It returns false if the open or either ioctl fails, and the descriptor is closed
    // in every case after a successful open.
    bool cambiarInmutable(bool activar)
    {
        const int fd = ::open(QFile::encodeName(ruta_).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int marcas = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &marcas) == 0;
        marcas = activar ? (marcas | FS_IMMUTABLE_FL) : (marcas & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &marcas) == 0;
        ::close(fd);
        return ok;
    }
    QString ruta_;
    bool inmutable_ = false;
    // Starts true so that the non-root path counts as prepared without setting it.
    bool preparada_ = true;
};

// The order in which files appear and disappear in a few folders, as the kernel saw it.
class Observador {
public:
    // Non-blocking, so once the queue is empty read returns -1 and the loop in sucesos ends
    // instead of waiting.
    Observador() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~Observador() { ::close(fd_); }
    // Each watch descriptor maps to a label. If inotify_add_watch fails, the ASSERT leaves only
    // this helper, and the test itself goes on.
    void vigilar(const QString& carpeta, uint32_t mascara, const QString& etiqueta)
    {
        const int wd = inotify_add_watch(fd_, QFile::encodeName(carpeta).constData(), mascara);
        ASSERT_GE(wd, 0) << carpeta.toStdString();
        etiquetas_.insert(wd, etiqueta);
    }
    // Drains every queued event and appends one label per event in the kernel's order. Events
    // whose descriptor has no label are skipped. sucesos_ is never cleared, so a later call also
    // returns the earlier labels.
    QStringList sucesos()
    {
        // The buffer is aligned so the event at offset 0 can be read through the cast.
        alignas(inotify_event) char bufer[8192];
        for (;;) {
            const ssize_t n = ::read(fd_, bufer, sizeof bufer);
            if (n <= 0)
                break;
            for (ssize_t p = 0; p < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(bufer + p);
                if (etiquetas_.contains(e->wd))
                    sucesos_ << etiquetas_.value(e->wd);
                // Each record is the fixed header plus len bytes of name, so this moves p to the
                // next record in the same read.
                p += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return sucesos_;
    }

private:
    int fd_;
    QHash<int, QString> etiquetas_;
    QStringList sucesos_;
};

class PapeleraCiclo : public PruebaBD {
protected:
    void SetUp() override
    {
        PruebaBD::SetUp();
        sesion.IdPOP31.anadirCertificadosCA(dovecot().certificados());
        configuracion.eliminarSpam = true;
        criterio(QStringLiteral("ASUNTO"), QStringLiteral("oferta especial"));
        criterio(QStringLiteral("DESDE"), QStringLiteral("malo@spam.es"));
    }
    static ServidorDovecot& dovecot() { return ServidorDovecot::instancia(); }

    // Creates a Dovecot mailbox holding the messages and registers an active account for it, with
    // EMAIL "<user>@local". It returns the user name that the server chose.
    QString cuenta(const QList<QByteArray>& mensajes)
    {
        const QString usuario = dovecot().crearBuzon(clave, mensajes);
        datos->tCuentas.insertar({{QStringLiteral("EMAIL"), usuario + QStringLiteral("@local")},
            {QStringLiteral("POP3"), dovecot().servidor()}, {QStringLiteral("USUARIO"), usuario},
            {QStringLiteral("CONTRASENA"), clave}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
        return usuario;
    }
    void criterio(const QString& tipo, const QString& dato)
    {
        datos->tCriteriosSpam.insertar({{QStringLiteral("TIPO"), tipo}, {QStringLiteral("DATO"), dato},
            {QStringLiteral("OPERADOR"), QStringLiteral("EXACTA")}, {QStringLiteral("ACTIVO"), QStringLiteral("S")}});
    }
    // Ends the session (the server removes what was deleted) and waits until it has.
    void terminarSesion(const QString& usuario, int quedan)
    {
        sesion.IdPOP31.desconectar();
        QElapsedTimer reloj;
        reloj.start();
        // The server applies deletions only after the session ends, so the count is polled every
        // 20 ms for up to 10 s. The EXPECT afterwards reports a timeout without aborting the test.
        while (dovecot().mensajesEnBuzon(usuario) != quedan && reloj.elapsed() < 10000)
            QThread::msleep(20);
        EXPECT_EQ(dovecot().mensajesEnBuzon(usuario), quedan);
    }
    QStringList registro() const { return columna(QStringLiteral("select TEXTO from log order by ID")); }

    VentanaPrueba ventana;
    SesionCorreo sesion;
    // It is built from ventana and sesion, which are declared above it and so are already
    // constructed.
    CicloComprobacion ciclo{ventana, sesion};
};
VELMORAN_EN_AMBOS_MOTORES(PapeleraCiclo);

TEST_P(PapeleraCiclo, cadaMensajeEliminadoTieneAntesSuCopiaIgualALaDelServidor)
{
    const struct {
        const char* nombre;
        bool descargarAdjuntos; // the check already holds the whole message
        bool guardarCopia;
    } casos[] = {
        {"soloCabecera", false, true},
        {"mensajeEnteroEnMano", true, true},
        {"sinCopias", false, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case starts from an empty Papelera. Copies left by the previous case would change
        // the counts and the inotify events.
        QDir(Papelera::carpeta()).removeRecursively();
        configuracion.descargarAdjuntos = c.descargarAdjuntos;
        configuracion.papeleraGuardarCopia = c.guardarCopia;
        // Only messages 1 (by subject) and 3 (by sender address) match a criterion. That gives
        // ELIMINADO S,N,S and leaves one message on the server.
        const QList<QByteArray> mensajes{mensaje(QStringLiteral("a@a.es"), QStringLiteral("oferta especial"), QStringLiteral("1@p")),
            mensaje(QStringLiteral("b@b.es"), QStringLiteral("hola"), QStringLiteral("2@p")),
            mensaje(QStringLiteral("Malo <malo@spam.es>"), QStringLiteral("¿algo?"), QStringLiteral("3@p"))};
        const QString usuario = cuenta(mensajes);

        // Watched from before the check: the copies must reach the Papelera before the
        // server removes anything.
        QDir().mkpath(Papelera::carpeta() + QStringLiteral("/new"));
        Observador observador;
        // One "copia" event is expected per copy landing in new.
        observador.vigilar(Papelera::carpeta() + QStringLiteral("/new"), IN_MOVED_TO | IN_CREATE, QStringLiteral("copia"));
        // A deleted message may sit in either new or cur on the server, so both folders are
        // watched.
        for (const char* sub : {"/new", "/cur"})
            observador.vigilar(dovecot().carpetaBuzon(usuario) + QLatin1String(sub), IN_DELETE, QStringLiteral("borrado"));

        ASSERT_TRUE(ciclo.actComprobarEMailExecute());
        terminarSesion(usuario, 1);
        datos->ejecutar(QStringLiteral("delete from cuentas"));

        EXPECT_EQ(columna(QStringLiteral("select ELIMINADO from recibidos order by IDAUTO")),
            (QStringList{QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("S")}))
            << registro().join(QLatin1Char('\n')).toStdString();
        const QList<CopiaPapelera> copias = Papelera::leer();
        // With copies off, nothing is written, and the event order is not checked.
        if (!c.guardarCopia) {
            EXPECT_TRUE(copias.isEmpty());
            continue;
        }
        // Both copies must appear before either server file is removed. A deletion happening
        // before its copy would put "borrado" ahead of "copia".
        EXPECT_EQ(observador.sucesos(),
            (QStringList{QStringLiteral("copia"), QStringLiteral("copia"), QStringLiteral("borrado"), QStringLiteral("borrado")}));

        ASSERT_EQ(copias.size(), 2);
        // Newest first: the third message was deleted last.
        const CopiaPapelera& tercera = copias[0];
        const CopiaPapelera& primera = copias[1];
        EXPECT_EQ(Papelera::mensajeOriginal(primera.ruta), mensajes[0]);
        EXPECT_EQ(Papelera::mensajeOriginal(tercera.ruta), mensajes[2]);
        EXPECT_EQ(primera.tamano, mensajes[0].size());
        EXPECT_EQ(primera.asunto, QStringLiteral("oferta especial"));
        EXPECT_EQ(tercera.remitente, QStringLiteral("Malo <malo@spam.es>"));
        EXPECT_EQ(primera.origen.cuenta, usuario + QStringLiteral("@local"));
        EXPECT_EQ(primera.origen.servidor, dovecot().servidor());
        EXPECT_EQ(primera.origen.usuario, usuario);
        EXPECT_EQ(primera.origen.id, QStringLiteral("<1@p>"));
        EXPECT_EQ(primera.origen.regla, QStringLiteral("Asunto"));
        EXPECT_EQ(primera.origen.tipoCriterio, QStringLiteral("ASUNTO"));
        EXPECT_EQ(primera.origen.operadorCriterio, QStringLiteral("EXACTA"));
        EXPECT_EQ(primera.origen.datoCriterio, QStringLiteral("oferta especial"));
        EXPECT_EQ(tercera.origen.regla, QStringLiteral("E-Mail origen"));
        EXPECT_EQ(tercera.origen.datoCriterio, QStringLiteral("malo@spam.es"));
        // The deletion time must be within a minute of now, in either direction.
        EXPECT_LE(qAbs(primera.fechaEliminacion.secsTo(QDateTime::currentDateTime())), 60);

        // Owner-only, and nothing left half-written.
        EXPECT_EQ(modo(primera.ruta), 0600);
        EXPECT_EQ(modo(Papelera::carpeta() + QStringLiteral("/tmp")), 0700);
        EXPECT_TRUE(QDir(Papelera::carpeta() + QStringLiteral("/tmp")).isEmpty());
        // On a failed open the bytes are empty, so the checks below fail instead of stopping the
        // test.
        const QByteArray fichero = [&] {
            QFile f(primera.ruta);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Our block first, saying its length, then its fields.
        EXPECT_TRUE(fichero.startsWith("X-Velmoran-Bloque: "));
        EXPECT_TRUE(fichero.contains("\r\nX-Velmoran-Cuenta: " + usuario.toUtf8() + "@local\r\n"));
        EXPECT_TRUE(fichero.endsWith(mensajes[0]));
    }
}

TEST_P(PapeleraCiclo, sinCopiaPosibleElMensajeSeQuedaEnElServidorYElRegistroDiceElMotivo)
{
    // The folders are created up front so that tmp exists to be made read-only before the check
    // runs.
    for (const char* sub : {"", "/tmp", "/new", "/cur"})
        QDir().mkpath(Papelera::carpeta() + QLatin1String(sub));
    const QString usuario = cuenta({mensaje(QStringLiteral("a@a.es"), QStringLiteral("oferta especial"), QStringLiteral("1@r")),
        mensaje(QStringLiteral("b@b.es"), QStringLiteral("hola"), QStringLiteral("2@r"))});
    {
        // The scope ends before the assertions, so the destructor makes tmp writable again before
        // anything else uses it.
        CarpetaSoloLectura soloLectura(Papelera::carpeta() + QStringLiteral("/tmp"));
        if (!soloLectura.preparada())
            GTEST_SKIP() << "this system does not let a folder be made unwritable for root";
        ASSERT_TRUE(ciclo.actComprobarEMailExecute());
        // With no copy possible, neither message may be deleted, so both stay on the server.
        terminarSesion(usuario, 2);
    }

    EXPECT_EQ(columna(QStringLiteral("select SPAM from recibidos order by IDAUTO")),
        (QStringList{QStringLiteral("S"), QStringLiteral("N")}));
    EXPECT_EQ(columna(QStringLiteral("select ELIMINADO from recibidos order by IDAUTO")),
        (QStringList{QStringLiteral("N"), QStringLiteral("N")}));
    EXPECT_EQ(ventana.infoEMail, QStringLiteral("Nº EMail: 2  |  Calificados como Spam: 1 - eliminados: 0"));
    // Only the prefix is compared, because the text after the tmp path is not fixed here.
    const QString esperado = QStringLiteral("No se ha eliminado el email 1[%1@local]: no se ha podido guardar su copia "
                                            "en la Papelera: ErrorFichero : No se puede crear %2/tmp/")
                                 .arg(usuario, Papelera::carpeta());
    const QStringList textos = registro();
    EXPECT_TRUE(std::any_of(textos.begin(), textos.end(), [&](const QString& t) { return t.startsWith(esperado); }))
        << textos.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Papelera::leer().isEmpty());
}

TEST_P(PapeleraCiclo, lasCopiasMasAntiguasQueLosDiasSeVanAlEmpezarLaComprobacion)
{
    const QDateTime ahora = QDateTime::currentDateTime();
    // With 30 days, the 29-day copy stays and the 31- and 400-day copies go. With 0 days nothing
    // is purged. With 1 day only today's copy stays.
    const struct {
        int dias;
        QStringList quedan;
    } casos[] = {
        {30, {QStringLiteral("reciente"), QStringLiteral("de 29 dias")}},
        {0, {QStringLiteral("reciente"), QStringLiteral("de 29 dias"), QStringLiteral("de 31 dias"), QStringLiteral("de 400 dias")}},
        {1, {QStringLiteral("reciente")}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.dias);
        QDir(Papelera::carpeta()).removeRecursively();
        const auto copia = [&](const char* asunto, int dias) {
            // Writes a copy with an empty origin, dated the given number of days back from the one
            // shared ahora.
            Papelera::guardar(QByteArray("Subject: ") + asunto + "\r\n\r\nx\r\n", OrigenCopia{}, ahora.addDays(-dias));
        };
        copia("reciente", 0);
        copia("de 29 dias", 29);
        copia("de 31 dias", 31);
        copia("de 400 dias", 400);
        configuracion.papeleraDias = c.dias;
        // A check with no account still clears the Papelera first.
        ASSERT_TRUE(ciclo.actComprobarEMailExecute());
        QStringList quedan;
        // The subjects come back newest first, which is the order of each quedan list.
        for (const CopiaPapelera& k : Papelera::leer())
            quedan << k.asunto;
        EXPECT_EQ(quedan, c.quedan);
    }
}

// Without a database: only the folder beside the executable.
TEST(PapeleraCopia, lasCabecerasPropiasNoRompenLaCopiaYVuelvenIguales)
{
    CarpetaPrueba carpeta;
    const QByteArray original = QByteArrayLiteral("From: x@y.es\r\nSubject: s\r\n\r\nhola\r\n");
    // The eighth field carries a CRLF followed by a fake header, 120 accented letters and an
    // encoded word. It tests escaping, line length and the round trip together.
    const OrigenCopia origen{QStringLiteral("cuenta@ejemplo.es"), QStringLiteral("pop.ejemplo.es:995"),
        QStringLiteral("usuario"), QStringLiteral("<id@x>"), QStringLiteral("Desde (nombre)"),
        QStringLiteral("DESDE NOMBRE"), QStringLiteral("NO EXACTA"),
        // A value that tries to add a header of its own, long accented text and an encoded word.
        QStringLiteral("Peña\r\nX-Inyectada: si ") + QString(120, QChar(0x00F1)) + QStringLiteral(" =?utf-8?q?no?="), QStringLiteral("UID-1"), QString(64, QLatin1Char('a'))};
    const QString ruta = Papelera::guardar(original, origen);

    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The injected text must never start a line of its own.
    EXPECT_FALSE(bytes.contains("\nX-Inyectada"));
    // Every stored line stays within the 998-character line limit of RFC 5322.
    for (const QByteArray& linea : bytes.split('\n'))
        EXPECT_LE(linea.size(), 998);
    EXPECT_EQ(Papelera::mensajeOriginal(ruta), original);

    const QList<CopiaPapelera> copias = Papelera::leer();
    ASSERT_EQ(copias.size(), 1);
    OrigenCopia esperado = origen;
    // When read back, the CRLF inside the value appears as two spaces, and the rest is returned
    // unchanged.
    esperado.datoCriterio.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    EXPECT_EQ(copias[0].origen.datoCriterio, esperado.datoCriterio);
    EXPECT_EQ(copias[0].origen.tipoCriterio, esperado.tipoCriterio);
    EXPECT_EQ(copias[0].origen.servidor, esperado.servidor);
    EXPECT_EQ(copias[0].tamano, original.size());

    // Only copies of this Papelera are read or removed, whatever path is given.
    const QString ajeno = carpeta.ruta(QStringLiteral("ajeno.txt"));
    QFile fichero(ajeno);
    ASSERT_TRUE(fichero.open(QIODevice::WriteOnly));
    fichero.close();
    // Both a plain outside path and a path that leaves the Papelera through ".." are refused with
    // ErrorFichero. The outside file must still exist afterwards.
    EXPECT_THROW(Papelera::eliminar(ajeno), ErrorFichero);
    EXPECT_THROW(Papelera::mensajeOriginal(Papelera::carpeta() + QStringLiteral("/new/../../ajeno.txt")), ErrorFichero);
    EXPECT_TRUE(QFile::exists(ajeno));
    // Removing a real copy works, and leaves the Papelera empty.
    Papelera::eliminar(ruta);
    EXPECT_TRUE(Papelera::leer().isEmpty());
}

} // namespace
