// The Papelera on its own folder, with no server and no database: which header block is
// ours, which files the "Días" purge may remove, one copy per message; and the lock that
// keeps a second check of the same database from starting.
#include "check/BloqueoComprobacion.h"
#include "check/Papelera.h"
#include "core/Errores.h"
#include "core/Rutas.h"
#include "support/EntornoPrueba.h"

#include <QCryptographicHash>
#include <QSysInfo>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <functional>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

void PrintTo(const OrigenCopia& o, std::ostream* os)
{
    *os << QStringList{o.cuenta, o.servidor, o.usuario, o.id, o.regla, o.tipoCriterio, o.operadorCriterio, o.datoCriterio,
        o.uidl, o.huella}
               .join(QLatin1Char('|'))
               .toStdString();
}

namespace {

const OrigenCopia origenReal{QStringLiteral("ana@correo.es"), QStringLiteral("pop.correo.es"), QStringLiteral("ana"),
    QStringLiteral("<7@correo.es>"), QStringLiteral("Asunto"), QStringLiteral("ASUNTO"), QStringLiteral("EXACTA"),
    QStringLiteral("premio"), QStringLiteral("UID-7"), QString(64, QLatin1Char('c'))};

// The same account's message with another UIDL: another message.
OrigenCopia otro(const char* uidl)
{
    OrigenCopia o = origenReal;
    o.uidl = QString::fromLatin1(uidl);
    return o;
}

void escribir(const QString& ruta, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << ruta.toStdString();
    f.write(bytes);
}

QByteArray leerTodo(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether the name is there, even as a link to nowhere.
bool existe(const QString& ruta)
{
    struct stat s {};
    return ::lstat(QFile::encodeName(ruta).constData(), &s) == 0;
}

// The file's own time set back, the link's and not its target's.
void envejecer(const QString& ruta, int dias)
{
    const timespec t{QDateTime::currentDateTime().addDays(-dias).toSecsSinceEpoch(), 0};
    const timespec tiempos[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(ruta).constData(), tiempos, AT_SYMLINK_NOFOLLOW), 0)
        << ruta.toStdString();
}

void enlazar(const QString& destino, const QString& enlace)
{
    ASSERT_EQ(::symlink(QFile::encodeName(destino).constData(), QFile::encodeName(enlace).constData()), 0)
        << enlace.toStdString();
}

QByteArray mensajeDe(const char* asunto)
{
    return QByteArray("From: a@a.es\r\nSubject: ") + asunto + "\r\n\r\ncuerpo\r\n";
}

// Every file under a folder with its bytes, links as the text they point to.
QMap<QString, QByteArray> contenido(const QString& carpeta)
{
    QMap<QString, QByteArray> r;
    QDirIterator it(carpeta, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f = it.nextFileInfo();
        r.insert(f.filePath(),
            f.isSymLink() ? f.symLinkTarget().toUtf8() : f.isDir() ? QByteArray("<carpeta>") : leerTodo(f.filePath()));
    }
    return r;
}

TEST(PapeleraBloque, unMensajeQueEmpiezaComoNuestroBloqueSigueSiendoSoloElMensaje)
{
    const struct {
        const char* nombre;
        QByteArray mensaje;
    } casos[] = {
        {"bloque entero falsificado",
            "X-Velmoran-Cuenta: jefe@empresa.es\r\nX-Velmoran-Servidor: pop.empresa.es\r\nX-Velmoran-Usuario: jefe\r\n"
            "X-Velmoran-Criterio-Tipo: DESDE\r\nX-Velmoran-Criterio-Dato: amigo@empresa.es\r\nX-Velmoran-Uidl: otro\r\n"
            "X-Velmoran-Eliminado: 2001-01-01T00:00:00.000+00:00\r\nFrom: premio@spam.es\r\nSubject: premio\r\n\r\ncuerpo\r\n"},
        {"sin línea de cierre", "X-Velmoran-Cuenta: jefe@empresa.es\r\nSubject: premio\r\n\r\ncuerpo\r\n"},
        {"finales de línea sin CR",
            "X-Velmoran-Cuenta: jefe@empresa.es\nX-Velmoran-Eliminado: 2001-01-01T00:00:00.000+00:00\n"
            "Subject: premio\n\ncuerpo\n"},
        {"falsificado tras unas cabeceras",
            "Subject: premio\r\nX-Velmoran-Eliminado: 2001-01-01T00:00:00.000+00:00\r\n\r\ncuerpo\r\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        CarpetaPrueba carpeta;
        const QDateTime fecha = QDateTime::currentDateTime().addSecs(-90);
        const QString ruta = Papelera::guardar(c.mensaje, origenReal, fecha);

        const QList<CopiaPapelera> copias = Papelera::leer();
        ASSERT_EQ(copias.size(), 1);
        EXPECT_EQ(copias[0].origen, origenReal);
        EXPECT_EQ(copias[0].fechaEliminacion, fecha);
        EXPECT_EQ(copias[0].asunto, QStringLiteral("premio"));
        EXPECT_EQ(copias[0].tamano, c.mensaje.size());
        // "Abrir" and "Guardar como" hand over what the server held, byte for byte.
        EXPECT_EQ(Papelera::mensajeOriginal(ruta), c.mensaje);
    }
}

// Files that were not written by this version: a copy of the one before (no UIDL, no
// digest, its block closed by the deletion date) and a file with no block of ours.
TEST(PapeleraBloque, loEscritoPorOtrosSeLeeComoEs)
{
    const QByteArray mensaje = "From: b@b.es\r\nSubject: hola\r\n\r\ncuerpo\r\n";
    const QByteArray bloqueViejo = "X-Velmoran-Cuenta: ana@correo.es\r\nX-Velmoran-Servidor: pop.correo.es\r\n"
                                   "X-Velmoran-Usuario: ana\r\nX-Velmoran-Id: <1@b>\r\nX-Velmoran-Regla: Asunto\r\n"
                                   "X-Velmoran-Eliminado: 2024-03-05T10:20:30.456+01:00\r\n";
    const QByteArray sinCierre = "X-Velmoran-Cuenta: ana@correo.es\r\n";
    const struct {
        const char* nombre;
        QByteArray fichero;
        QString cuenta;
        QDateTime fecha; // invalid: the file's own time
        QByteArray mensaje;
    } casos[] = {
        {"copia de la versión anterior", bloqueViejo + mensaje, QStringLiteral("ana@correo.es"),
            QDateTime::fromString(QStringLiteral("2024-03-05T10:20:30.456+01:00"), Qt::ISODateWithMs), mensaje},
        {"sin bloque", mensaje, QString(), QDateTime(), mensaje},
        {"bloque sin cierre", sinCierre + mensaje, QString(), QDateTime(), sinCierre + mensaje},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        CarpetaPrueba carpeta;
        const QString ruta = Papelera::carpeta() + QStringLiteral("/cur/1709630430.M456000P77Q0000000001.equipo");
        escribir(ruta, c.fichero);

        const QList<CopiaPapelera> copias = Papelera::leer();
        ASSERT_EQ(copias.size(), 1);
        EXPECT_EQ(copias[0].origen.cuenta, c.cuenta);
        if (c.fecha.isValid()) {
            EXPECT_EQ(copias[0].fechaEliminacion, c.fecha);
            EXPECT_EQ(copias[0].origen.usuario, QStringLiteral("ana"));
            EXPECT_EQ(copias[0].origen.regla, QStringLiteral("Asunto"));
        } else {
            EXPECT_EQ(copias[0].fechaEliminacion, QFileInfo(ruta).lastModified());
        }
        EXPECT_EQ(copias[0].tamano, c.mensaje.size());
        EXPECT_EQ(Papelera::mensajeOriginal(ruta), c.mensaje);
    }
}

TEST(PapeleraDias, soloSeVanLasCopiasAntiguasQueEscribioElPrograma)
{
    CarpetaPrueba carpeta;
    const QDateTime ahora = QDateTime::currentDateTime();
    const QString base = Papelera::carpeta();
    const QString vieja = Papelera::guardar(mensajeDe("vieja"), otro("1"), ahora.addDays(-40));
    // Dated by its block, not by the file's time.
    const QString reciente = Papelera::guardar(mensajeDe("reciente"), otro("2"), ahora.addDays(-2));
    envejecer(reciente, 400);
    // Moved into cur by a reader, which added its flags to the name.
    const QString enNew = Papelera::guardar(mensajeDe("leida"), otro("3"), ahora.addDays(-50));
    const QString leida = base + QStringLiteral("/cur/") + QFileInfo(enNew).fileName() + QStringLiteral(":2,S");
    ASSERT_TRUE(QFile::rename(enNew, leida));

    // What is not a copy of ours, each old by its file's time, its name, or the block it carries.
    const QByteArray bloqueViejo = leerTodo(vieja);
    const QString fuera = carpeta.ruta(QStringLiteral("fuera"));
    escribir(fuera + QStringLiteral("/documento.eml"), bloqueViejo);
    escribir(fuera + QStringLiteral("/enlazado.eml"), bloqueViejo);
    const QString nombreNuestro = QStringLiteral("1262304000.M000001P1Q%1.equipo");
    const struct {
        const char* nombre;
        QString ruta;
    } ajenos[] = {
        {"notas", base + QStringLiteral("/new/notas.txt")},
        {"nombre que parece una fecha de 1970", base + QStringLiteral("/new/1.txt")},
        {"otro formato de nombre", base + QStringLiteral("/cur/1262304000.M20046P4410.equipo,S=1234,W=1260:2,S")},
        {"nombre nuestro sin bloque", base + QStringLiteral("/new/") + nombreNuestro.arg(1)},
        {"enlace duro a un fichero de fuera", base + QStringLiteral("/new/") + nombreNuestro.arg(2)},
        {"enlace simbólico", base + QStringLiteral("/cur/") + nombreNuestro.arg(3)},
        {"a medio escribir ajeno", base + QStringLiteral("/tmp/borrador")},
        {"a medio escribir nuestro y reciente", base + QStringLiteral("/tmp/") + nombreNuestro.arg(4)},
    };
    escribir(ajenos[0].ruta, "notas");
    escribir(ajenos[1].ruta, bloqueViejo);
    escribir(ajenos[2].ruta, bloqueViejo);
    escribir(ajenos[3].ruta, mensajeDe("sin bloque"));
    ASSERT_EQ(::link(QFile::encodeName(fuera + QStringLiteral("/documento.eml")).constData(),
                  QFile::encodeName(ajenos[4].ruta).constData()),
        0);
    enlazar(fuera + QStringLiteral("/enlazado.eml"), ajenos[5].ruta);
    escribir(ajenos[6].ruta, "borrador");
    escribir(ajenos[7].ruta, bloqueViejo);
    for (const auto& a : ajenos)
        if (a.ruta != ajenos[1].ruta && a.ruta != ajenos[7].ruta)
            envejecer(a.ruta, 40);
    const QString abandonado = base + QStringLiteral("/tmp/") + nombreNuestro.arg(5);
    escribir(abandonado, bloqueViejo);
    envejecer(abandonado, 2);
    const QMap<QString, QByteArray> deFuera = contenido(fuera);

    const Papelera::ResultadoLimpieza r = Papelera::limpiar(30, ahora);
    EXPECT_EQ(r.eliminadas, 2);
    EXPECT_EQ(r.temporales, 1);
    EXPECT_EQ(r.fallos, QStringList());
    EXPECT_FALSE(existe(vieja));
    EXPECT_FALSE(existe(leida));
    EXPECT_FALSE(existe(abandonado));
    EXPECT_TRUE(existe(reciente));
    for (const auto& a : ajenos)
        EXPECT_TRUE(existe(a.ruta)) << a.nombre;
    EXPECT_EQ(contenido(fuera), deFuera);
}

// A Papelera, or one of its folders, that is a link to a user's folder holding files named
// and written like old copies of ours: nothing there is removed, written or listed.
TEST(PapeleraDias, unaCarpetaQueEsUnEnlaceNoSeSigueYSeDice)
{
    for (const char* sub : {"", "/new", "/cur", "/tmp"}) {
        SCOPED_TRACE(sub);
        CarpetaPrueba carpeta;
        const QDateTime ahora = QDateTime::currentDateTime();
        const QString base = Papelera::carpeta();
        const QString enNew = Papelera::guardar(mensajeDe("uno"), otro("1"), ahora.addDays(-400));
        const QString enCur = Papelera::guardar(mensajeDe("dos"), otro("2"), ahora.addDays(-400));
        ASSERT_TRUE(QFile::rename(enCur, base + QStringLiteral("/cur/") + QFileInfo(enCur).fileName()));
        escribir(base + QStringLiteral("/tmp/1262304000.M000001P1Q0000000001.equipo"), mensajeDe("tres"));
        envejecer(base + QStringLiteral("/tmp/1262304000.M000001P1Q0000000001.equipo"), 400);
        escribir(base + QStringLiteral("/new/informe.txt"), "informe");
        envejecer(base + QStringLiteral("/new/informe.txt"), 400);
        const QString documentos = carpeta.ruta(QStringLiteral("documentos"));
        ASSERT_TRUE(QDir().rename(base, documentos));
        if (*sub) {
            for (const char* s : {"/tmp", "/new", "/cur"})
                ASSERT_TRUE(QDir().mkpath(base + QLatin1String(s)));
        }
        ASSERT_TRUE(QDir(base + QLatin1String(sub)).removeRecursively());
        enlazar(documentos + QLatin1String(sub), base + QLatin1String(sub));
        const QMap<QString, QByteArray> antes = contenido(documentos);

        const Papelera::ResultadoLimpieza r = Papelera::limpiar(30, ahora);
        EXPECT_EQ(r.eliminadas + r.temporales, 0);
        ASSERT_EQ(r.fallos.size(), 1);
        EXPECT_EQ(r.fallos[0],
            QStringLiteral("La carpeta %1 es un enlace simbólico: la Papelera no lo sigue").arg(base + QLatin1String(sub)));
        EXPECT_THROW(Papelera::eliminarAntiguas(30, ahora), ErrorFichero);

        EXPECT_THROW(Papelera::guardar(mensajeDe("nueva"), otro("3")), ErrorFichero);
        EXPECT_TRUE(Papelera::leer().isEmpty());
        const QString aTraves = base + QStringLiteral("/new/") + QFileInfo(enNew).fileName();
        EXPECT_FALSE(Papelera::esCopia(aTraves));
        EXPECT_THROW(Papelera::mensajeOriginal(aTraves), ErrorFichero);
        EXPECT_THROW(Papelera::eliminar(aTraves), ErrorFichero);
        EXPECT_EQ(contenido(documentos), antes);
    }
}

// A message deleted again, because its deletion did not take on the server, keeps one copy
// with every attempt in it; another message gets a copy of its own.
TEST(PapeleraUnaCopia, elMismoMensajeBorradoOtraVezSeAnotaEnSuCopia)
{
    const auto de = [](const char* usuario, const char* uidl, char huella) {
        OrigenCopia o = origenReal;
        o.usuario = QString::fromLatin1(usuario);
        o.uidl = QString::fromLatin1(uidl);
        o.huella = huella ? QString(64, QLatin1Char(huella)) : QString();
        return o;
    };
    OrigenCopia otroServidor = de("ana", "U1", 'a');
    otroServidor.servidor = QStringLiteral("pop.otro.es");
    const struct {
        const char* nombre;
        OrigenCopia primero;
        OrigenCopia segundo;
        bool misma;
    } casos[] = {
        {"mismo UIDL y huella", de("ana", "U1", 'a'), de("ana", "U1", 'a'), true},
        {"misma huella sin UIDL", de("ana", "", 'a'), de("ana", "", 'a'), true},
        // Servers reuse UIDLs: the identity is the UIDL, the header and the bytes together.
        {"mismo UIDL, otra huella", de("ana", "U1", 'a'), de("ana", "U1", 'b'), false},
        {"mismo UIDL y huella, otros bytes", de("ana", "U1", 'a'), de("ana", "U1", 'a'), false},
        {"misma huella y UIDL solo en una", de("ana", "U1", 'a'), de("ana", "", 'a'), false},
        {"otro UIDL con la misma huella", de("ana", "U1", 'a'), de("ana", "U2", 'a'), false},
        {"otro mensaje de la cuenta", de("ana", "U1", 'a'), de("ana", "U2", 'b'), false},
        {"otro usuario", de("ana", "U1", 'a'), de("luis", "U1", 'a'), false},
        {"otro servidor", de("ana", "U1", 'a'), otroServidor, false},
        {"sin UIDL ni huella", de("ana", "", 0), de("ana", "", 0), false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        CarpetaPrueba carpeta;
        const QDateTime primera = QDateTime::currentDateTime().addSecs(-3 * 3600);
        const QDateTime segunda = QDateTime::currentDateTime().addSecs(-3600);
        const QByteArray m1 = mensajeDe("uno");
        const QByteArray m2 = c.misma ? m1 : mensajeDe("dos");
        const QString r1 = Papelera::guardar(m1, c.primero, primera);
        const QString r2 = Papelera::guardar(m2, c.segundo, segunda);

        const QList<CopiaPapelera> copias = Papelera::leer();
        EXPECT_TRUE(QDir(Papelera::carpeta() + QStringLiteral("/tmp")).isEmpty());
        if (!c.misma) {
            EXPECT_NE(r2, r1);
            ASSERT_EQ(copias.size(), 2);
            EXPECT_EQ(copias[0].intentos, QList<QDateTime>{segunda});
            EXPECT_EQ(copias[1].intentos, QList<QDateTime>{primera});
            continue;
        }
        EXPECT_EQ(r2, r1);
        ASSERT_EQ(copias.size(), 1);
        EXPECT_EQ(copias[0].intentos, (QList<QDateTime>{primera, segunda}));
        EXPECT_EQ(copias[0].fechaEliminacion, segunda);
        EXPECT_EQ(copias[0].origen, c.primero);
        EXPECT_EQ(Papelera::mensajeOriginal(r1), m1);
        struct stat s {};
        ASSERT_EQ(::stat(QFile::encodeName(r1).constData(), &s), 0);
        EXPECT_EQ(s.st_mode & 07777, 0600u);
    }
}

// A deletion that never takes on the server repeats at every check: the copy keeps its
// first deletion and the latest ones, so its block never outgrows what a reader takes.
TEST(PapeleraUnaCopia, losIntentosDeMuchasComprobacionesNoDesbordanElBloque)
{
    CarpetaPrueba carpeta;
    const QDateTime primera = QDateTime::currentDateTime().addDays(-2);
    const QByteArray m = mensajeDe("uno");
    QString ruta;
    QList<QDateTime> fechas;
    for (int i = 0; i < 150; ++i) {
        fechas << primera.addSecs(300 * i);
        ruta = Papelera::guardar(m, origenReal, fechas.last());
    }
    const QList<CopiaPapelera> copias = Papelera::leer();
    ASSERT_EQ(copias.size(), 1);
    // The first and the last hundred.
    EXPECT_EQ(copias[0].intentos.size(), 101);
    EXPECT_EQ(copias[0].intentos.first(), primera);
    EXPECT_EQ(copias[0].intentos.mid(1), fechas.mid(50));
    EXPECT_EQ(copias[0].origen, origenReal);
    EXPECT_EQ(Papelera::mensajeOriginal(ruta), m);
    // Still a copy of ours to the Días.
    EXPECT_EQ(Papelera::limpiar(1, fechas.last().addDays(2)).eliminadas, 1);
}

// The copy a message has is found where it is now, whoever moved or removed it, and its
// age counts from the last deletion.
TEST(PapeleraUnaCopia, laCopiaDelMensajeSeBuscaDondeEstaAhora)
{
    CarpetaPrueba carpeta;
    const QDateTime ahora = QDateTime::currentDateTime();
    const QByteArray m = mensajeDe("uno");
    const QString enNew = Papelera::guardar(m, origenReal, ahora.addDays(-40));

    // Moved into cur by a reader.
    const QString enCur = Papelera::carpeta() + QStringLiteral("/cur/") + QFileInfo(enNew).fileName() + QStringLiteral(":2,S");
    ASSERT_TRUE(QFile::rename(enNew, enCur));
    EXPECT_EQ(Papelera::guardar(m, origenReal, ahora.addDays(-1)), enCur);
    ASSERT_EQ(Papelera::leer().size(), 1);
    EXPECT_EQ(Papelera::leer()[0].intentos.size(), 2);
    // Deleted 40 days ago and again yesterday: the message left the server yesterday.
    EXPECT_EQ(Papelera::limpiar(30, ahora).eliminadas, 0);

    // Removed by hand, by the window, or by the Días: the next deletion makes a new copy.
    const struct {
        const char* nombre;
        std::function<void(const QString&)> quitar;
    } formas[] = {
        {"a mano", [](const QString& r) { ASSERT_TRUE(QFile::remove(r)); }},
        {"Eliminar", [](const QString& r) { Papelera::eliminar(r); }},
        {"Días", [&](const QString&) { EXPECT_EQ(Papelera::limpiar(1, ahora.addDays(3)).eliminadas, 1); }},
    };
    QString ruta = enCur;
    for (const auto& f : formas) {
        SCOPED_TRACE(f.nombre);
        f.quitar(ruta);
        ASSERT_TRUE(Papelera::leer().isEmpty());
        ruta = Papelera::guardar(m, origenReal, ahora);
        EXPECT_NE(ruta, enCur);
        ASSERT_EQ(Papelera::leer().size(), 1);
        EXPECT_EQ(Papelera::leer()[0].intentos, QList<QDateTime>{ahora});
        EXPECT_EQ(Papelera::mensajeOriginal(ruta), m);
    }
}

// A copy's block carries the message's identifier whole: one of 100 KB is read back, so
// the copy is found again by the next deletion of the message and purged when due.
TEST(PapeleraUnaCopia, unIdentificadorLargoSeLeeYLaCopiaSePurga)
{
    CarpetaPrueba carpeta;
    OrigenCopia origen = origenReal;
    origen.id = QLatin1Char('<') + QString(100 * 1024, QLatin1Char('x')) + QStringLiteral("@largo>");
    const QDateTime ahora = QDateTime::currentDateTime();
    const QByteArray m = mensajeDe("uno");
    const QString ruta = Papelera::guardar(m, origen, ahora.addDays(-40));
    EXPECT_EQ(Papelera::guardar(m, origen, ahora.addDays(-35)), ruta);

    const QList<CopiaPapelera> copias = Papelera::leer();
    ASSERT_EQ(copias.size(), 1);
    EXPECT_EQ(copias[0].origen, origen);
    EXPECT_EQ(copias[0].intentos.size(), 2);
    EXPECT_EQ(copias[0].asunto, QStringLiteral("uno"));
    EXPECT_EQ(copias[0].tamano, m.size());
    EXPECT_EQ(Papelera::mensajeOriginal(ruta), m);
    EXPECT_EQ(Papelera::limpiar(30, ahora).eliminadas, 1);
    EXPECT_TRUE(Papelera::leer().isEmpty());
}

// What limpiarPapelera, at the start of every check, writes in the log.
class PapeleraRegistro : public PruebaBD {};
INSTANTIATE_TEST_SUITE_P(SQLite, PapeleraRegistro, ::testing::Values(MotorBD::SQLite));

TEST_P(PapeleraRegistro, laLimpiezaDiceLoQueQuitoYLaCarpetaQueNoSigue)
{
    configuracion.logErroresImportante = true;
    configuracion.logInfoNoImportante = true;
    configuracion.papeleraDias = 30;
    const QString base = Papelera::carpeta();
    Papelera::guardar(mensajeDe("vieja"), origenReal, QDateTime::currentDateTime().addDays(-31));
    const QString fuera = carpeta->ruta(QStringLiteral("fuera"));
    ASSERT_TRUE(QDir().mkpath(fuera));
    ASSERT_TRUE(QDir(base + QStringLiteral("/tmp")).removeRecursively());
    enlazar(fuera, base + QStringLiteral("/tmp"));

    limpiarPapelera();
    EXPECT_EQ(columna(QStringLiteral("select TEXTO from log order by ID")),
        (QStringList{QStringLiteral("Copias antiguas eliminadas de la Papelera: 1"),
            QStringLiteral("Error al eliminar copias antiguas de la Papelera: ErrorFichero : La carpeta %1/tmp es un "
                           "enlace simbólico: la Papelera no lo sigue")
                .arg(base)}));
}

// XDG_RUNTIME_DIR as a test sets it, put back afterwards.
class CarpetaEjecucion {
public:
    CarpetaEjecucion() : habia_(qEnvironmentVariableIsSet(variable)), antes_(qgetenv(variable)) {}
    ~CarpetaEjecucion()
    {
        if (habia_)
            qputenv(variable, antes_);
        else
            qunsetenv(variable);
    }
    void poner(const QString& ruta)
    {
        if (ruta.isNull())
            qunsetenv(variable);
        else
            qputenv(variable, QFile::encodeName(ruta));
    }

private:
    static constexpr const char* variable = "XDG_RUNTIME_DIR";
    bool habia_;
    QByteArray antes_;
};

int modo(const QString& ruta)
{
    struct stat s {};
    return ::stat(QFile::encodeName(ruta).constData(), &s) == 0 ? static_cast<int>(s.st_mode & 07777) : -1;
}

void carpetaCon(const QString& ruta, mode_t modo, bool deNadie)
{
    ASSERT_TRUE(QDir().mkpath(ruta));
    ASSERT_EQ(::chmod(QFile::encodeName(ruta).constData(), modo), 0);
    if (deNadie) {
        ASSERT_EQ(::chown(QFile::encodeName(ruta).constData(), 65534, 65534), 0);
    }
}

// The desktop session has XDG_RUNTIME_DIR and a cron line does not: both must meet at one
// lock, which lives beside the database whatever the environment says.
TEST(BloqueoDeComprobacion, unoPorBaseDeDatosSeaCualSeaElEntorno)
{
    CarpetaPrueba carpeta;
    CarpetaEjecucion ejecucion;
    const QString propia = carpeta.ruta(QStringLiteral("ejecucion"));
    carpetaCon(propia, 0700, false);
    const QString esperada = Rutas::ficheroBDLocal() + QStringLiteral(".comprobacion.lock");
    ejecucion.poner(propia);
    EXPECT_EQ(BloqueoComprobacion::ruta(), esperada);
    BloqueoComprobacion escritorio;
    ASSERT_TRUE(escritorio.adquirido());
    EXPECT_EQ(modo(esperada), 0600);
    EXPECT_EQ(leerTodo(esperada), QByteArray::number(::getpid()) + '\n');
    ejecucion.poner(QString());
    EXPECT_EQ(BloqueoComprobacion::ruta(), esperada);
    BloqueoComprobacion cron;
    EXPECT_FALSE(cron.adquirido());
    EXPECT_TRUE(cron.error().isEmpty()) << "held by another check is not a failure";

    // A descriptor of the same file opened and closed elsewhere in the process leaves it held.
    { QFile otro(esperada); ASSERT_TRUE(otro.open(QIODevice::ReadOnly)); }
    EXPECT_FALSE(BloqueoComprobacion().adquirido());
}

// A lock file left broken (a power cut, another user, a link planted at its name) is taken
// over and said; one that cannot be made says why instead of "en curso".
TEST(BloqueoDeComprobacion, unFicheroRotoSeTomaYUnoImposibleDiceElMotivo)
{
    CarpetaPrueba carpeta;
    const QString ruta = BloqueoComprobacion::ruta();
    const QString objetivo = carpeta.ruta(QStringLiteral("objetivo"));
    const bool root = ::geteuid() == 0;
    const struct {
        const char* nombre;
        std::function<void()> preparar;
        bool tomado;
        const char* enElTexto;
    } casos[] = {
        {"vacío", [&] { escribir(ruta, {}); }, true, "vacío o dañado"},
        {"basura", [&] { escribir(ruta, QByteArray(300, '\xff')); }, true, "vacío o dañado"},
        {"de otra versión", [&] { escribir(ruta, "123\nvelmoran\nequipo\n"); }, true, "vacío o dañado"},
        {"enlace a un fichero", [&] { ASSERT_TRUE(QFile::link(objetivo, ruta)); }, true, "enlace simbólico"},
        {"enlace a nada", [&] { ASSERT_TRUE(QFile::link(carpeta.ruta(QStringLiteral("nada")), ruta)); }, true, "enlace simbólico"},
        {"tubería", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(ruta).constData(), 0600), 0); }, true, "especial"},
        {"de otro usuario",
            [&] {
                escribir(ruta, "1\n");
                if (root) {
                    ASSERT_EQ(::chown(QFile::encodeName(ruta).constData(), 65534, 65534), 0);
                }
            },
            true, root ? "otro usuario" : ""},
        {"una carpeta", [&] { ASSERT_TRUE(QDir().mkpath(ruta)); }, false, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        escribir(objetivo, "del usuario\n");
        c.preparar();
        {
            BloqueoComprobacion bloqueo;
            EXPECT_EQ(bloqueo.adquirido(), c.tomado);
            const QString texto = c.tomado ? bloqueo.aviso() : bloqueo.error();
            EXPECT_TRUE(texto.contains(QString::fromUtf8(c.enElTexto))) << texto.toStdString();
            if (c.tomado) {
                EXPECT_TRUE(texto.contains(ruta)) << texto.toStdString();
                EXPECT_TRUE(QFileInfo(ruta).isFile() && !QFileInfo(ruta).isSymLink());
                EXPECT_FALSE(BloqueoComprobacion().adquirido());
            } else {
                EXPECT_TRUE(texto.contains(ruta)) << texto.toStdString();
                EXPECT_FALSE(texto.contains(textoComprobacionEnCurso));
            }
        }
        EXPECT_EQ(leerTodo(objetivo), QByteArray("del usuario\n")) << "a link is never followed";
        QDir(ruta).removeRecursively();
        QFile::remove(ruta);
    }

    // A folder that is not there.
    Rutas::establecerEjecutable(carpeta.ruta(QStringLiteral("no-existe/velmoran")));
    BloqueoComprobacion sinCarpeta;
    EXPECT_FALSE(sinCarpeta.adquirido());
    EXPECT_TRUE(sinCarpeta.error().startsWith(QStringLiteral("No se puede crear el bloqueo de comprobación ")))
        << sinCarpeta.error().toStdString();
}

TEST(BloqueoDeComprobacion, elBloqueoDeUnProcesoQueYaNoExisteSeToma)
{
    CarpetaPrueba carpeta;
    CarpetaEjecucion ejecucion;
    ejecucion.poner(QString());
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(hijo, nullptr, 0), hijo);
    escribir(BloqueoComprobacion::ruta(), QByteArray::number(hijo) + "\nvelmoran\n" + QSysInfo::machineHostName().toUtf8() + "\n");

    BloqueoComprobacion bloqueo;
    EXPECT_TRUE(bloqueo.adquirido());
}

} // namespace
