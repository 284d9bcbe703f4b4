// The program installed for the whole machine and run by an ordinary user: from a folder
// that user cannot write, it keeps its settings and database in the user's own folders and
// reads an administrator's settings file beside it as defaults.
#include "support/ProgramaSinPantalla.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Resultado = ResultadoPrograma;

// Returns the permission bits, including setuid, setgid and sticky, with the file-type bits masked
// off, or -1 if stat fails. For example, a directory with mode 040700 gives 0700.
int modo(const QString& ruta)
{
    struct stat s {};
    if (::stat(QFile::encodeName(ruta).constData(), &s) != 0)
        return -1;
    return static_cast<int>(s.st_mode & 07777);
}

class ProgramaInstalado : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(raiz.isValid());
        // Root writes wherever it likes: the program runs as an ordinary user, "nobody".
        if (geteuid() == 0) {
            const passwd* nadie = ::getpwnam("nobody");
            ASSERT_NE(nadie, nullptr) << "the test needs the user \"nobody\" to run the program as an ordinary user";
            uid = nadie->pw_uid;
            gid = nadie->pw_gid;
        } else {
            uid = ::geteuid();
            gid = ::getegid();
        }
        // The root folder is 0755 so the ordinary user can pass through it to bin and casa.
        QFile::setPermissions(raiz.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        ASSERT_TRUE(QDir().mkpath(bin()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORAN_EJECUTABLE), programa()));
        // The program is made 0755: anyone may run it, and only its owner may write it.
        QFile::setPermissions(programa(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        ASSERT_TRUE(QDir().mkpath(casa()));
        // casa is owned by the user, as a home folder is, so the program can create .config and
        // .local inside it.
        ASSERT_EQ(::chown(QFile::encodeName(casa()).constData(), uid, gid), 0);
    }
    // Gives bin its write bit back so the temporary folder can delete bin's entries, which needs
    // write permission on bin.
    void TearDown() override { permitirEscritura(true); }

    QString bin() const { return raiz.filePath(QStringLiteral("bin")); }
    QString programa() const { return bin() + QStringLiteral("/velmoran"); }
    QString casa() const { return raiz.filePath(QStringLiteral("casa")); }
    QString administrador() const { return bin() + QStringLiteral("/velmoran.INI"); }

    // The program's folder as a package leaves it: everyone reads it, only its owner writes.
    void permitirEscritura(bool si)
    {
        // si gives 0755 and false gives 0555; only the owner's write bit changes.
        QFile::setPermissions(bin(), QFile::ReadOwner | (si ? QFile::Permissions(QFile::WriteOwner) : QFile::Permissions()) | QFile::ExeOwner
                | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }

    void escribirComoUsuario(const QString& ruta, const QByteArray& texto)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(ruta).absolutePath()));
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(texto);
        f.close();
        // Gives the file, and each folder above it, to the user, stopping at casa(), which SetUp
        // already chowned. ruta must lie below casa() for this walk to stop.
        for (QString r = ruta; r != casa(); r = QFileInfo(r).absolutePath())
            ASSERT_EQ(::chown(QFile::encodeName(r).constData(), uid, gid), 0);
    }

    Resultado ejecutar(const QStringList& argumentos)
    {
        QProcess p;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        // With the XDG variables removed, the user's folders fall back to HOME: ~/.config and
        // ~/.local/share. The display variables are removed too, so no window can open.
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY"})
            entorno.remove(QString::fromLatin1(v));
        entorno.insert(QStringLiteral("HOME"), casa());
        p.setProcessEnvironment(entorno);
        p.setWorkingDirectory(casa());
        if (geteuid() == 0) {
            const uid_t u = uid;
            const gid_t g = gid;
            // As root, the child drops its supplementary groups, then its group, then its user. It
            // must go in this order because once setuid has made it nobody, the other two calls
            // would be refused. Any failure exits with 126 before the program starts.
            p.setChildProcessModifier([u, g] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(g) != 0 || ::setuid(u) != 0)
                    ::_exit(126);
            });
        }
        p.start(programa(), argumentos);
        return terminarPrograma(p);
    }

    QTemporaryDir raiz;
    uid_t uid = 0;
    gid_t gid = 0;
};

TEST_F(ProgramaInstalado, GuardaSusFicherosEnLasCarpetasDelUsuario)
{
    // bin is left as a package installs it: the user can read and run it but not write to it.
    permitirEscritura(false);
    const QString conf = casa() + QStringLiteral("/.config/velmoran");
    const QString datos = casa() + QStringLiteral("/.local/share/velmoran");

    Resultado r = ejecutar({QStringLiteral("--help")});
    ASSERT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_TRUE(r.salida.contains(QStringLiteral("Ajustes: ") + conf + QStringLiteral("/velmoran.INI\n"))) << r.salida.toStdString();
    EXPECT_TRUE(r.salida.contains(QStringLiteral("Datos (base de datos, Papelera, Adjuntos): ") + datos + QStringLiteral("/\n")));
    // No administrator line appears, since no velmoran.INI sits beside the program.
    EXPECT_FALSE(r.salida.contains(QStringLiteral("administrador")));
    EXPECT_FALSE(QFileInfo::exists(conf)) << "--help creates nothing";

    r = ejecutar({QStringLiteral("--comprobar")});
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_EQ(modo(conf), 0700);
    EXPECT_EQ(modo(datos), 0700);
    EXPECT_EQ(modo(datos + QStringLiteral("/velmoran.db")), 0600);
    // Hidden entries are listed too, so any file written beside the program would show up.
    EXPECT_EQ(QDir(bin()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{QStringLiteral("velmoran")});

    // The same copy in a folder its user can write keeps everything beside it, as before.
    permitirEscritura(true);
    if (geteuid() == 0) {
        // As root, bin is owned by root, so chown hands its owner write bit to the user.
        ASSERT_EQ(::chown(QFile::encodeName(bin()).constData(), uid, gid), 0);
    }
    r = ejecutar({QStringLiteral("--help")});
    // Once the user can write to bin, the settings file is the one beside the program.
    EXPECT_TRUE(r.salida.contains(QStringLiteral("Ajustes: ") + administrador() + QLatin1Char('\n'))) << r.salida.toStdString();
}

TEST_F(ProgramaInstalado, LosAjustesDelAdministradorValenHastaQueElUsuarioTengaLosSuyos)
{
    // The administrator asks for a database whose login cannot be given without a window.
    const QByteArray ajustes = "[Base de datos]\nTipo BD MySQL=1\nTipo BD MySQL - Servidor=127.0.0.1\n"
                               "Tipo BD MySQL - Usuario=u\nTipo BD MySQL - Pedir usuario al inicio=1\n";
    {
        QFile f(administrador());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ajustes);
    }
    // The administrator's file is written while bin is still writable, then bin is made read-only.
    permitirEscritura(false);

    Resultado r = ejecutar({QStringLiteral("--help")});
    EXPECT_TRUE(r.salida.contains(QStringLiteral("Ajustes por omisión (del administrador, solo se leen): ") + administrador()))
        << r.salida.toStdString();
    r = ejecutar({QStringLiteral("--comprobar")});
    // Exit status 2 is expected, together with a message about asking for the user at start,
    // because this check has no window.
    EXPECT_EQ(r.estado, 2);
    EXPECT_TRUE(r.errores.contains(QStringLiteral("Pedir usuario al iniciar"))) << r.errores.toStdString();

    // The user's own value wins over the administrator's.
    escribirComoUsuario(casa() + QStringLiteral("/.config/velmoran/velmoran.INI"), "[Base de datos]\nTipo BD MySQL=0\n");
    // The user's file turns MySQL off, so the check succeeds and creates its database in the
    // user's data folder.
    r = ejecutar({QStringLiteral("--comprobar")});
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_TRUE(QFileInfo::exists(casa() + QStringLiteral("/.local/share/velmoran/velmoran.db")));
    QFile f(administrador());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The administrator's file must be unchanged, byte for byte.
    EXPECT_EQ(f.readAll(), ajustes);
}

} // namespace
