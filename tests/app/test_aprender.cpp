// The real executable learning from mailboxes that a careless or hostile user leaves on
// disk: what it reads, what it skips and says, how it ends.
#include "core/Rutas.h"
#include "support/EntornoPrueba.h"
#include "support/ProgramaSinPantalla.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Resultado = ResultadoPrograma;

// A minimal message whose sender, subject and Message-Id all carry n, so each file is a distinct
// message.
QByteArray mensaje(int n)
{
    return QStringLiteral("From: ana%1@a.es\nSubject: asunto %1\nMessage-Id: <%1@aprender>\n\ncuerpo %1\n").arg(n).toUtf8();
}

void escribir(const QString& ruta, const QByteArray& bytes)
{
    // An ASSERT_ in a void helper only leaves the helper; the calling test goes on.
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << ruta.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

void enlazar(const QString& destino, const QString& enlace)
{
    // The target need not exist, which the self-link case relies on.
    ASSERT_EQ(::symlink(QFile::encodeName(destino).constData(), QFile::encodeName(enlace).constData()), 0) << enlace.toStdString();
}

// The program copied into a folder of its own, with its default settings: the SQLite
// database beside it, the same file this test reads.
class Aprender : public PruebaBD {
protected:
    void SetUp() override
    {
        // Copies the built executable into the test folder and points Rutas at the copy, so
        // ficheroBDLocal names the database beside it. The test's own connection opens that same
        // file.
        PruebaBD::SetUp();
        ejecutable = carpeta->ruta(QStringLiteral("velmoran"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORAN_EJECUTABLE), ejecutable));
        Rutas::establecerEjecutable(ejecutable);
        datos->abrirSQLite(Rutas::ficheroBDLocal());
    }

    QProcess* lanzar(const QStringList& argumentos) { return lanzarSinPantalla(ejecutable, argumentos); }
    static Resultado terminar(QProcess& p) { return terminarPrograma(p); }
    Resultado ejecutar(const QStringList& argumentos)
    {
        std::unique_ptr<QProcess> p(lanzar(argumentos));
        return terminar(*p);
    }
    // Counts rows through the test's connection, that is, what the program committed.
    qint64 aprendidosEnBD() const { return valor(QStringLiteral("select count(*) from puntuacionaprendidos")).toLongLong(); }

    QString ejecutable;
};
// SQLite only, the engine the program's default settings use.
INSTANTIATE_TEST_SUITE_P(SQLite, Aprender, ::testing::Values(MotorBD::SQLite),
    [](const ::testing::TestParamInfo<MotorBD>&) { return std::string("SQLite"); });

TEST_P(Aprender, DeUnaCarpetaConDispositivosFifosYFicherosQueNoSonMensajes)
{
    const QString c = carpeta->ruta(QStringLiteral("buzon"));
    ASSERT_TRUE(QDir().mkpath(c));
    escribir(c + QStringLiteral("/1-mensaje"), mensaje(1));
    // The fifo link, /dev/urandom and five links to /dev/zero are the seven entries that are not
    // regular files. The note is the one file that is not a message.
    ASSERT_EQ(::mkfifo(QFile::encodeName(carpeta->ruta(QStringLiteral("fifo"))).constData(), 0600), 0);
    enlazar(carpeta->ruta(QStringLiteral("fifo")), c + QStringLiteral("/2-fifo"));
    enlazar(QStringLiteral("/dev/urandom"), c + QStringLiteral("/3-azar"));
    for (int i = 1; i <= 5; ++i)
        enlazar(QStringLiteral("/dev/zero"), c + QStringLiteral("/4-cero-%1").arg(i));
    escribir(c + QStringLiteral("/5-nota"), "Una nota que alguien dejó en la carpeta.\n");

    const Resultado r = ejecutar({QStringLiteral("--aprender-spam"), c});
    // Exit 1: the run finished but skipped unreadable files.
    EXPECT_EQ(r.estado, 1) << "some file could not be read";
    EXPECT_EQ(r.salida,
        QStringLiteral("1 mensajes leídos, 1 aprendidos como Spam (ya aprendidos así: 0). Aprendidos en total: 1 Spam, 0 correctos. "
                       "Omitidos: 0 de más de 64 MB, 7 que no se pueden leer, 1 que no son mensajes.\n"));
    // Only the first five unreadable files are named; the rest are summed up, here 7 - 5 = 2.
    EXPECT_EQ(r.errores, QStringLiteral("No se puede leer %1/2-fifo: no es un fichero normal\n"
                                        "No se puede leer %1/3-azar: no es un fichero normal\n"
                                        "No se puede leer %1/4-cero-1: no es un fichero normal\n"
                                        "No se puede leer %1/4-cero-2: no es un fichero normal\n"
                                        "No se puede leer %1/4-cero-3: no es un fichero normal\n"
                                        "(y 2 más que no se pueden leer)\n")
                             .arg(c));
    EXPECT_EQ(aprendidosEnBD(), 1);
}

TEST_P(Aprender, UnMboxSinSaltosDeLineaNoEsUnMensaje)
{
    // Held whole, a file like this (of any size) was learnt as one empty message.
    const QString mbox = carpeta->ruta(QStringLiteral("sin-fin.mbox"));
    // 8 MiB with no line end after "From ". That is well under 64 MB, so it is counted as not a
    // message rather than as too large.
    escribir(mbox, "From " + QByteArray(8 * 1024 * 1024, 'x'));
    const Resultado r = ejecutar({QStringLiteral("--aprender-correcto"), mbox});
    // Exit 0: a file that is not a message is not a read failure.
    EXPECT_EQ(r.estado, 0) << r.errores.toStdString();
    EXPECT_EQ(r.salida,
        QStringLiteral("0 mensajes leídos, 0 aprendidos como correctos (ya aprendidos así: 0). Aprendidos en total: 0 Spam, 0 correctos. "
                       "Omitidos: 0 de más de 64 MB, 0 que no se pueden leer, 1 que no son mensajes.\n"));
    EXPECT_EQ(aprendidosEnBD(), 0);
}

TEST_P(Aprender, UnaRutaQueNoSePuedeLeerTerminaCon66YDicePorQue)
{
    const QString fifo = carpeta->ruta(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString bucle = carpeta->ruta(QStringLiteral("bucle"));
    // A link to itself makes path resolution fail with too many levels of links.
    enlazar(bucle, bucle);
    const struct {
        QString ruta;
        QString error;
    } casos[] = {
        {QStringLiteral("/dev/zero"), QStringLiteral("No se puede leer /dev/zero: no es una carpeta ni un fichero normal")},
        {fifo, QStringLiteral("No se puede leer %1: no es una carpeta ni un fichero normal").arg(fifo)},
        {bucle, QStringLiteral("No se puede leer %1: demasiados enlaces simbólicos seguidos (un bucle de enlaces)").arg(bucle)},
        {carpeta->ruta(QStringLiteral("no-existe")), QStringLiteral("No se puede leer %1: no existe").arg(carpeta->ruta(QStringLiteral("no-existe")))},
    };
    for (const auto& c : casos) {
        const Resultado r = ejecutar({QStringLiteral("--aprender-spam"), c.ruta});
        // Exit 66 for a path that cannot be read at all, with nothing on standard output.
        EXPECT_EQ(r.estado, 66) << c.ruta.toStdString();
        EXPECT_EQ(r.errores.trimmed(), c.error);
        EXPECT_EQ(r.salida, QString());
    }
}

TEST_P(Aprender, UnaCarpetaQueNoSePuedeListarTerminaCon66)
{
    // root ignores permission bits, so the listing would succeed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to root";
    const QString cerrada = carpeta->ruta(QStringLiteral("cerrada"));
    ASSERT_TRUE(QDir().mkpath(cerrada));
    escribir(cerrada + QStringLiteral("/1"), mensaje(1));
    // 0300 gives write and search but not read, so the folder cannot be listed while its file
    // stays there.
    ASSERT_EQ(::chmod(QFile::encodeName(cerrada).constData(), 0300), 0);
    const Resultado r = ejecutar({QStringLiteral("--aprender-spam"), cerrada});
    ::chmod(QFile::encodeName(cerrada).constData(), 0700);
    EXPECT_EQ(r.estado, 66);
    EXPECT_EQ(r.errores.trimmed(), QStringLiteral("No se puede leer la carpeta %1: permiso denegado").arg(cerrada));
    EXPECT_EQ(aprendidosEnBD(), 0);
}

TEST_P(Aprender, InterrumpidoCuentaLoQueQuedoSinLeer)
{
    // Enough files that the walk is still running when the signal arrives.
    constexpr int total = 10000;
    const QString c = carpeta->ruta(QStringLiteral("grande"));
    ASSERT_TRUE(QDir().mkpath(c));
    for (int i = 0; i < total; ++i)
        escribir(c + QStringLiteral("/%1").arg(i, 5, 10, QLatin1Char('0')), mensaje(i));

    std::unique_ptr<QProcess> p(lanzar({QStringLiteral("--aprender-spam"), c}));
    ASSERT_TRUE(p->waitForStarted());
    // The first hundred are committed together: then the walk is well under way.
    while (p->state() == QProcess::Running && aprendidosEnBD() < 100)
        QThread::msleep(5);
    // The program must still be running, or the test would not be measuring an interruption.
    ASSERT_EQ(p->state(), QProcess::Running);
    ::kill(static_cast<pid_t>(p->processId()), SIGINT);
    const Resultado r = terminar(*p);
    // 130 is 128 plus SIGINT's number 2, the usual code for a process ended by that signal.
    EXPECT_EQ(r.estado, 130);

    static const QRegularExpression forma(QStringLiteral(
        "^(\\d+) mensajes leídos, (\\d+) aprendidos como Spam \\(ya aprendidos así: 0\\)\\. Aprendidos en total: (\\d+) Spam, 0 correctos\\. "
        "Omitidos: 0 de más de 64 MB, 0 que no se pueden leer, 0 que no son mensajes\\. Sin leer por la interrupción: (\\d+) ficheros\\.\n$"));
    const QRegularExpressionMatch m = forma.match(r.salida);
    ASSERT_TRUE(m.hasMatch()) << r.salida.toStdString();
    const qint64 leidos = m.captured(1).toLongLong();
    const qint64 sinLeer = m.captured(4).toLongLong();
    // Every file read was learnt and stored, and every file was either read or counted as unread,
    // so leidos + sinLeer = 10000.
    EXPECT_EQ(m.captured(2).toLongLong(), leidos);
    EXPECT_EQ(m.captured(3).toLongLong(), leidos);
    EXPECT_EQ(aprendidosEnBD(), leidos) << "what the line counts is what the database keeps";
    EXPECT_GT(sinLeer, 0);
    EXPECT_EQ(leidos + sinLeer, total);
}

TEST_P(Aprender, UnaBaseDeDatosBloqueadaPorOtroProcesoSeDiceAsi)
{
    const QString c = carpeta->ruta(QStringLiteral("buzon"));
    ASSERT_TRUE(QDir().mkpath(c));
    escribir(c + QStringLiteral("/1"), mensaje(1));
    QSqlQuery bloqueo(datos->bd());
    // An exclusive transaction on the test's own connection holds the database lock for the whole
    // run of the program.
    ASSERT_TRUE(bloqueo.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    const Resultado r = ejecutar({QStringLiteral("--aprender-spam"), c});
    bloqueo.exec(QStringLiteral("ROLLBACK"));
    // Exit 2, with a message that names the lock and not a connection failure.
    EXPECT_EQ(r.estado, 2);
    EXPECT_TRUE(r.errores.contains(QStringLiteral("la base de datos está bloqueada por otro proceso"))) << r.errores.toStdString();
    EXPECT_FALSE(r.errores.contains(QStringLiteral("conexión"))) << r.errores.toStdString();
    EXPECT_EQ(aprendidosEnBD(), 0);
}

} // namespace
