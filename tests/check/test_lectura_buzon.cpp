// Mailboxes on disk as a hostile or careless user leaves them: devices, FIFOs and loops
// among the messages, files that are not messages, lines without end, folders that
// cannot be listed, a walk stopped half-way.
#include "check/LecturaBuzon.h"
#include "core/Errores.h"
#include "support/EntornoPrueba.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray mensaje(const char* asunto)
{
    return QByteArray("From: ana@a.es\nSubject: ") + asunto + "\nMessage-Id: <" + asunto + "@a>\n\ncuerpo\n";
}

// An ASSERT failing inside this void helper only returns from the helper, so gtest records the
// failure while the calling test goes on. Comparing the count written against the size catches a
// short write.
void escribir(const QString& ruta, const QByteArray& bytes)
{
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << ruta.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

struct Recogido {
    ResumenBuzon resumen;
    QList<QByteArray> mensajes;
};

// Gathers every message handed to the callback, in the order it arrives, together with the summary
// that recorrerBuzon returns.
Recogido recorrer(const QString& ruta, const OpcionesBuzon& opciones = {})
{
    Recogido r;
    r.resumen = recorrerBuzon(ruta, [&](const QByteArray& m) { r.mensajes << m; }, opciones);
    return r;
}

// The rule these cases pin down: the first line must be a header field, or an mbox "From " line
// followed by one. A NUL byte rejects the input only while it is in the header. The NUL cases pass
// an explicit length because a plain char* literal would end at its first zero byte.
TEST(LecturaBuzon, pareceMensajeSoloConUnCampoDeCabeceraPrimeroYSinNulos)
{
    const struct {
        QByteArray bytes;
        bool mensaje;
    } casos[] = {
        {"Subject: hola\n\ncuerpo\n", true},
        {"Subject:\r\n\r\n", true},
        {"X-Raro : forma antigua\n\n", true},
        {"From ana@a.es Mon Jun 21 12:00:00 2010\nSubject: hola\n\n", true},
        // A NUL in the body of an 8-bit message is its business.
        {QByteArray("Subject: hola\n\ncuer\0po", 21), true},
        {"", false},
        {"\nSubject: hola\n", false},
        {" Subject: continuación sin campo\n\n", false},
        {"hola, esto es una nota\n", false},
        {"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", false},
        {": sin nombre\n\n", false},
        {"From ana@a.es Mon Jun 21 12:00:00 2010", false},
        {QByteArray("Subject: a\0b\n\ncuerpo", 20), false},
        {QByteArray("Subject: a\nX: \0\n\n", 17), false},
        {QByteArray("PK\3\4\0\0\0\0", 8), false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(pareceMensaje(c.bytes), c.mensaje) << c.bytes.toStdString();
}

// Every kind of directory entry gets its own name. With the limit at 1000 bytes, the expected
// counts are: 3 read (01, 02 through its link, 14-justo), 1 too large (13), 3 not messages (10,
// 11, 12) and 7 unreadable (03 to 08, both loop links included). The folder link 09 and sub appear
// in no count, and sub/15 is never handed over.
TEST(LecturaBuzon, enUnaCarpetaSoloSeLeenFicherosNormalesYLoDemasSeCuenta)
{
    QTemporaryDir dir;
    const QString c = dir.filePath(QStringLiteral("buzon"));
    ASSERT_TRUE(QDir().mkpath(c + QStringLiteral("/sub")));
    escribir(c + QStringLiteral("/01"), mensaje("uno"));
    escribir(dir.filePath(QStringLiteral("fuera")), mensaje("enlazado"));
    // A link to a regular file outside the folder is followed, and its message is read like any
    // other.
    ASSERT_EQ(::symlink(dir.filePath(QStringLiteral("fuera")).toLocal8Bit().constData(), (c + QStringLiteral("/02")).toLocal8Bit().constData()), 0);
    // A device or a FIFO would be read for ever or waited on for ever.
    ASSERT_EQ(::symlink("/dev/zero", (c + QStringLiteral("/03-cero")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("/dev/urandom", (c + QStringLiteral("/04-azar")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::mkfifo(dir.filePath(QStringLiteral("fifo")).toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(::symlink(dir.filePath(QStringLiteral("fifo")).toLocal8Bit().constData(), (c + QStringLiteral("/05-fifo")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::mkfifo((c + QStringLiteral("/06-fifo")).toLocal8Bit().constData(), 0600), 0);
    // Two links that point at each other form a loop that cannot be resolved, so each of them is
    // counted as unreadable.
    ASSERT_EQ(::symlink("07-bucle-b", (c + QStringLiteral("/07-bucle-a")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("07-bucle-a", (c + QStringLiteral("/07-bucle-b")).toLocal8Bit().constData()), 0);
    // A link to a missing file also counts as unreadable.
    ASSERT_EQ(::symlink("no-existe", (c + QStringLiteral("/08-roto")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("sub", (c + QStringLiteral("/09-a-carpeta")).toLocal8Bit().constData()), 0);
    escribir(c + QStringLiteral("/10-vacio"), {});
    escribir(c + QStringLiteral("/11-nota"), "hola, esto no es un mensaje\n");
    escribir(c + QStringLiteral("/12-binario"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    escribir(c + QStringLiteral("/13-grande"), mensaje("grande") + QByteArray(2000, 'x'));
    // leftJustified pads the short message with 'x' to exactly 1000 bytes, which equals the limit.
    // It is still read, so only a message above the limit counts as large.
    escribir(c + QStringLiteral("/14-justo"), mensaje("justo").leftJustified(1000, 'x'));
    escribir(c + QStringLiteral("/sub/15"), mensaje("en-subcarpeta"));

    OpcionesBuzon o;
    o.limiteMensaje = 1000;
    const Recogido r = recorrer(c, o);
    EXPECT_EQ(r.mensajes, (QList<QByteArray>{mensaje("uno"), mensaje("enlazado"), mensaje("justo").leftJustified(1000, 'x')}));
    EXPECT_EQ(r.resumen.leidos, 3);
    EXPECT_EQ(r.resumen.grandes, 1);
    EXPECT_EQ(r.resumen.noMensajes, 3);
    EXPECT_EQ(r.resumen.ilegibles, 7);
    EXPECT_FALSE(r.resumen.interrumpido);
    // The reasons come in name order: index 0 is 03-cero, 2 is 05-fifo and 4 is 07-bucle-a. The
    // list holds ilegiblesNombrados entries, even though seven entries are unreadable.
    ASSERT_EQ(r.resumen.motivosIlegibles.size(), ilegiblesNombrados);
    EXPECT_EQ(r.resumen.motivosIlegibles[0], c + QStringLiteral("/03-cero: no es un fichero normal"));
    EXPECT_EQ(r.resumen.motivosIlegibles[2], c + QStringLiteral("/05-fifo: no es un fichero normal"));
    EXPECT_TRUE(r.resumen.motivosIlegibles[4].startsWith(c + QStringLiteral("/07-bucle-a: demasiados enlaces")))
        << r.resumen.motivosIlegibles[4].toStdString();
}

// Lays out a maildir with one message in each of cur, new and tmp.
void maildir(const QTemporaryDir& dir)
{
    for (const char* sub : {"cur", "new", "tmp"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(QLatin1String(sub)));
    escribir(dir.filePath(QStringLiteral("cur/1:2,S")), mensaje("uno"));
    escribir(dir.filePath(QStringLiteral("new/2")), mensaje("dos"));
    escribir(dir.filePath(QStringLiteral("tmp/3")), mensaje("a-medias"));
}

// Only cur and new are read, in that order, so the message still in tmp is never handed over.
TEST(LecturaBuzon, unMaildirSeLeeDeCurYNew)
{
    QTemporaryDir dir;
    maildir(dir);
    EXPECT_EQ(recorrer(dir.path()).mensajes, (QList<QByteArray>{mensaje("uno"), mensaje("dos")}));
}

TEST(LecturaBuzon, unaCarpetaQueNoSePuedeListarLoImpideTodoYUnFicheroIlegibleSeNombra)
{
    // Root is not stopped by permission bits, so the chmod calls below would not make anything
    // unreadable.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to root";
    QTemporaryDir dir;
    maildir(dir);
    ASSERT_EQ(::chmod(dir.filePath(QStringLiteral("new")).toLocal8Bit().constData(), 0), 0);
    bool entregado = false;
    // A folder that cannot be listed aborts the whole walk with ErrorFichero, and the error names
    // that folder.
    try {
        recorrerBuzon(dir.path(), [&](const QByteArray&) { entregado = true; });
        ADD_FAILURE() << "an unlistable folder is an error";
    } catch (const ErrorFichero& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("No se puede leer la carpeta %1: permiso denegado").arg(dir.filePath(QStringLiteral("new"))));
    }
    EXPECT_FALSE(entregado) << "nothing is handed over before every folder is listed";
    ::chmod(dir.filePath(QStringLiteral("new")).toLocal8Bit().constData(), 0700);

    // Unlike a folder, a single unreadable file does not stop the walk: the other message is still
    // handed over, and the file appears with its reason.
    ASSERT_EQ(::chmod(dir.filePath(QStringLiteral("cur/1:2,S")).toLocal8Bit().constData(), 0), 0);
    const Recogido r = recorrer(dir.path());
    EXPECT_EQ(r.mensajes, QList<QByteArray>{mensaje("dos")});
    EXPECT_EQ(r.resumen.motivosIlegibles, QStringList{dir.filePath(QStringLiteral("cur/1:2,S")) + QStringLiteral(": permiso denegado")});
}

// A starting path that is neither a folder nor a regular file is refused as a whole, and each kind
// gets its own reason in the ErrorFichero message.
TEST(LecturaBuzon, unaRutaQueNoEsCarpetaNiFicheroNormalNoSeAbre)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString bucle = dir.filePath(QStringLiteral("bucle"));
    // The link points at itself, so it can never be resolved.
    ASSERT_EQ(::symlink("bucle", bucle.toLocal8Bit().constData()), 0);
    const struct {
        QString ruta;
        QString motivo;
    } casos[] = {
        {QStringLiteral("/dev/zero"), QStringLiteral("no es una carpeta ni un fichero normal")},
        {fifo, QStringLiteral("no es una carpeta ni un fichero normal")},
        {bucle, QStringLiteral("demasiados enlaces simbólicos seguidos (un bucle de enlaces)")},
        {dir.filePath(QStringLiteral("no-existe")), QStringLiteral("no existe")},
    };
    for (const auto& c : casos) {
        try {
            recorrerBuzon(c.ruta, [](const QByteArray&) {});
            ADD_FAILURE() << c.ruta.toStdString();
        } catch (const ErrorFichero& e) {
            EXPECT_EQ(e.mensaje(), QStringLiteral("No se puede leer %1: %2").arg(c.ruta, c.motivo));
        }
    }
}

TEST(LecturaBuzon, mbox)
{
    // Separator line of the mbox format. Each case below expects it removed from the messages it
    // opens.
    const QByteArray sep = "From ana@a.es Mon Jun 21 12:00:00 2010\n";
    // Longer than a read block, so a line is met in pieces.
    const QByteArray lineaLarga = QByteArray(150 * 1024, 'l') + '\n';
    const struct {
        const char* nombre;
        QByteArray contenido;
        qsizetype limite;
        QList<QByteArray> mensajes;
        qsizetype grandes, noMensajes;
    } casos[] = {
        {"dos mensajes y un From escapado", sep + "Subject: a\n\n>From aqui\n>>From alli\n\n" + sep + "Subject: b\r\n\r\ntexto\r\nFrom sin blanco antes\r\n",
            limiteMensajeBuzon, {"Subject: a\n\nFrom aqui\n>From alli\n\n", "Subject: b\r\n\r\ntexto\r\nFrom sin blanco antes\r\n"}, 0, 0},
        {"una línea larga entra entera", sep + "Subject: a\n\n" + lineaLarga + ">From x\n", limiteMensajeBuzon,
            {"Subject: a\n\n" + lineaLarga + "From x\n"}, 0, 0},
        // Held whole it took all memory and was learnt as one empty message.
        {"una línea From sin fin", "From " + QByteArray(3 * 1024 * 1024, 'x'), limiteMensajeBuzon, {}, 0, 1},
        {"un mensaje sobre el límite no impide el siguiente", sep + "Subject: a\n\n" + lineaLarga + lineaLarga + "\n" + sep + "Subject: b\n\n",
            200 * 1024, {"Subject: b\n\n"}, 1, 0},
        {"un cuerpo sin fin sobre el límite", sep + "Subject: a\n\n" + QByteArray(3 * 1024 * 1024, 'x'), 1024 * 1024, {}, 1, 0},
        {"texto antes del primer From", "esto no es\n\n" + sep + "Subject: b\n\n", limiteMensajeBuzon, {"Subject: b\n\n"}, 0, 1},
        {"un From que no abre un mensaje", sep + "sin cabecera\n\n" + sep + "\n", limiteMensajeBuzon, {}, 0, 2},
        {"vacío", "", limiteMensajeBuzon, {}, 0, 0},
    };
    QTemporaryDir dir;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const QString ruta = dir.filePath(QStringLiteral("buzon.mbox"));
        escribir(ruta, c.contenido);
        OpcionesBuzon o;
        o.limiteMensaje = c.limite;
        const Recogido r = recorrer(ruta, o);
        EXPECT_EQ(r.mensajes, c.mensajes);
        EXPECT_EQ(r.resumen.leidos, c.mensajes.size());
        EXPECT_EQ(r.resumen.grandes, c.grandes);
        EXPECT_EQ(r.resumen.noMensajes, c.noMensajes);
        EXPECT_EQ(r.resumen.ilegibles, 0);
        // A regular-file path is taken as an mbox, even when the file is empty.
        EXPECT_TRUE(r.resumen.esMbox);
    }
}

TEST(LecturaBuzon, detenidoCuentaLoQueNoAlcanzo)
{
    QTemporaryDir dir;
    const QString carpeta = dir.filePath(QStringLiteral("carpeta"));
    ASSERT_TRUE(QDir().mkpath(carpeta));
    QByteArray mbox;
    qsizetype inicioCuarto = 0;
    // The same ten messages are written both as files 0 to 9 and as one mbox. inicioCuarto is
    // recorded before message 3 is appended, so it holds the offset of the fourth separator.
    for (int i = 0; i < 10; ++i) {
        const QByteArray m = mensaje(QByteArray::number(i).constData());
        escribir(carpeta + QStringLiteral("/%1").arg(i), m);
        if (i == 3)
            inicioCuarto = mbox.size();
        mbox += "From ana@a.es Mon Jun 21 12:00:00 2010\n" + m + "\n";
    }
    escribir(dir.filePath(QStringLiteral("buzon.mbox")), mbox);

    for (const QString& ruta : {carpeta, dir.filePath(QStringLiteral("buzon.mbox"))}) {
        SCOPED_TRACE(ruta.toStdString());
        qsizetype vistos = 0;
        OpcionesBuzon o;
        // Once the third message has been handed over, detener starts returning true, and the walk
        // ends with three read.
        o.detener = [&] { return vistos == 3; };
        const ResumenBuzon r = recorrerBuzon(ruta, [&](const QByteArray&) { ++vistos; }, o);
        EXPECT_EQ(r.leidos, 3);
        EXPECT_TRUE(r.interrumpido);
        // One summary serves both shapes. The mbox reports the bytes from the fourth separator to
        // the end, and the folder reports the seven files left, 3 to 9.
        if (r.esMbox) {
            EXPECT_EQ(r.bytesSinLeer, mbox.size() - inicioCuarto);
        } else {
            EXPECT_EQ(r.ficherosSinLeer, 7);
        }
    }
}

} // namespace
