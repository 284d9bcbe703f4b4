/*
 * Tests the functions that read and write the settings file. Each test makes a `CarpetaPrueba`,
 * writes raw bytes into its INI file with `escribirIni`, then reads them back through
 * `leerINIEntero`, `leerINIBooleano` or `leerINICadena`, or writes through the `escribirINI*`
 * functions and compares the bytes with `leerIni`. Together the tests fix the parsing rules, the
 * fallback to the caller's default, case-insensitive names and in-place updates that keep line
 * endings and comments. They also fix owner-only permissions, reading of old 8-bit files and the
 * `ErrorFicheroIni` raised with the file's path when a write cannot be done.
 */
#include "core/Configuracion.h"
#include "core/Errores.h"
#include "core/FicheroIni.h"
#include "core/Rutas.h"
#include "support/EntornoPrueba.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

// Each row gives the raw text placed after "Intervalo=", the default passed to the reader and the
// value the reader must return.
struct CasoEntero {
    const char* valor;
    int defecto;
    int esperado;
};

class LecturaEntero : public ::testing::TestWithParam<CasoEntero> {};

TEST_P(LecturaEntero, SigueLasReglasDeLectura)
{
    CarpetaPrueba carpeta;
    const CasoEntero c = GetParam();
    // The value is spliced in as raw bytes, so a case can carry blanks, an empty value or text
    // that is not a number.
    carpeta.escribirIni(QByteArray("[Programación]\nIntervalo=") + c.valor + "\n");
    EXPECT_EQ(leerINIEntero(QStringLiteral("Programación"), QStringLiteral("Intervalo"), c.defecto), c.esperado)
        << "value " << c.valor;
}

// For example, "0x1E", "0X1e" and "$1E" all read as hex 1E = 16 + 14 = 30, and "  42  " is trimmed
// to 42. Trailing junk, a bare "0x", a decimal point and "99999999999" (beyond int range) all give
// back the default 20. "$FFFFFFFF" is expected as -1, the 32-bit pattern taken as signed.
INSTANTIATE_TEST_SUITE_P(Casos, LecturaEntero,
    ::testing::Values(CasoEntero{"15", 20, 15}, CasoEntero{"abc", 20, 20}, CasoEntero{"0x1E", 20, 30},
        CasoEntero{"0X1e", 20, 30}, CasoEntero{"$1E", 20, 30}, CasoEntero{"-7", 20, -7}, CasoEntero{"", 20, 20},
        CasoEntero{"  42  ", 20, 42}, CasoEntero{"12abc", 20, 20}, CasoEntero{"0x", 20, 20},
        CasoEntero{"99999999999", 20, 20}, CasoEntero{"$FFFFFFFF", 20, -1}, CasoEntero{"1.5", 20, 20}));

struct CasoBooleano {
    const char* valor;
    bool defecto;
    bool esperado;
};

class LecturaBooleano : public ::testing::TestWithParam<CasoBooleano> {};

// Booleans go through the integer rules: zero is false and any other number is true, including 2
// and -1. Text that is not a number gives back the default, so "yes" yields whichever default is
// passed.
TEST_P(LecturaBooleano, SeLeeComoEntero)
{
    CarpetaPrueba carpeta;
    const CasoBooleano c = GetParam();
    carpeta.escribirIni(QByteArray("[Programación]\nSonido=") + c.valor + "\n");
    EXPECT_EQ(leerINIBooleano(QStringLiteral("Programación"), QStringLiteral("Sonido"), c.defecto), c.esperado)
        << "value " << c.valor;
}

INSTANTIATE_TEST_SUITE_P(Casos, LecturaBooleano,
    ::testing::Values(CasoBooleano{"1", false, true}, CasoBooleano{"0", true, false}, CasoBooleano{"2", false, true},
        CasoBooleano{"yes", false, false}, CasoBooleano{"yes", true, true}, CasoBooleano{"-1", false, true},
        CasoBooleano{"0x0", true, false}));

// The first read runs before any file exists. The next two cover a key found only under another
// section and a section lacking the key.
TEST(FicheroIni, FicheroSeccionOClaveAusentesDanElDefecto)
{
    CarpetaPrueba carpeta;
    const QString s = QStringLiteral("Proxy");
    EXPECT_EQ(leerINICadena(s, QStringLiteral("Proxy Servidor"), QStringLiteral("def")), QStringLiteral("def"));
    carpeta.escribirIni("[Otra]\nProxy Servidor=x\n[Proxy]\nOtra=1\n");
    EXPECT_EQ(leerINICadena(s, QStringLiteral("Proxy Servidor"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(leerINIEntero(s, QStringLiteral("Nada"), 7), 7);
}

TEST(FicheroIni, CadenasRecortadasSinComillasYHasta2047Caracteres)
{
    CarpetaPrueba carpeta;
    const QByteArray largo(3000, 'a');
    // A carries blanks on both sides of "=" and of its quoted value, B carries 3000 characters,
    // and C is present with nothing after "=".
    carpeta.escribirIni("[S]\nA =  \"con blancos\"  \nB=" + largo + "\nC=\n");
    EXPECT_EQ(leerINICadena(QStringLiteral("S"), QStringLiteral("A"), {}), QStringLiteral("con blancos"));
    EXPECT_EQ(leerINICadena(QStringLiteral("S"), QStringLiteral("B"), {}).size(), 2047);
    // An empty value that is present returns an empty string, not the default "d", which differs
    // from a key that is absent.
    EXPECT_EQ(leerINICadena(QStringLiteral("S"), QStringLiteral("C"), QStringLiteral("d")), QString());
}

TEST(FicheroIni, NombresSinDistinguirMayusculas)
{
    CarpetaPrueba carpeta;
    carpeta.escribirIni("[programación]\nINTERVALO=5\n");
    // The names differ from the file only in ASCII case.
    EXPECT_EQ(leerINIEntero(QStringLiteral("Programación"), QStringLiteral("Intervalo"), 20), 5);
}

TEST(FicheroIni, EscribirCreaYReemplazaSinTocarLoDemas)
{
    CarpetaPrueba carpeta;
    escribirINIEntero(QStringLiteral("Programación"), QStringLiteral("Intervalo"), 15);
    EXPECT_TRUE(QFile::exists(carpeta.ini()));
    // Even a freshly created file must deny read access to group and others.
    EXPECT_EQ(QFileInfo(carpeta.ini()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0)
        << "the settings file holds passwords: owner only";

    // The rewrite must keep the comment, the CRLF endings and the blank line between sections. An
    // existing key is replaced in place, a new key is added at the end of its section before the
    // blank line, and an unknown section is appended after a blank line, in UTF-8.
    carpeta.escribirIni("; comentario\r\n[Programación]\r\nIntervalo=3\r\nSonido=1\r\n\r\n[Proxy]\r\nProxy Servidor=p\r\n");
    escribirINIEntero(QStringLiteral("Programación"), QStringLiteral("Intervalo"), 30);
    escribirINIBooleano(QStringLiteral("Programación"), QStringLiteral("Minimizado"), true);
    escribirINICadena(QStringLiteral("Spam"), QStringLiteral("Nueva clave"), QStringLiteral("ñandú"));
    EXPECT_EQ(QString::fromUtf8(carpeta.leerIni()),
        QStringLiteral("; comentario\r\n[Programación]\r\nIntervalo=30\r\nSonido=1\r\nMinimizado=1\r\n\r\n"
                       "[Proxy]\r\nProxy Servidor=p\r\n\r\n[Spam]\r\nNueva clave=ñandú\r\n"));
    EXPECT_EQ(leerINICadena(QStringLiteral("Spam"), QStringLiteral("Nueva clave"), {}), QStringLiteral("ñandú"));
}

TEST(FicheroIni, UnSaltoDeLineaNoPartaElFichero)
{
    CarpetaPrueba carpeta;
    // The value carries newlines and text shaped like a new section and key.
    escribirINICadena(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("uno\n[Otra]\nB=2"));
    EXPECT_EQ(leerINICadena(QStringLiteral("S"), QStringLiteral("A"), {}), QStringLiteral("uno"));
    // Only "uno" reads back, and no section "Otra" comes into being, so the stored value never
    // starts a new line in the file.
    EXPECT_EQ(leerINICadena(QStringLiteral("Otra"), QStringLiteral("B"), QStringLiteral("-")), QStringLiteral("-"));
}

TEST(FicheroIni, FicheroDeWindows1252SeLee)
{
    CarpetaPrueba carpeta;
    // "Programación" and "Información importante" in the old 8-bit code page, "€" is 0x80.
    carpeta.escribirIni("[Programaci\xF3n]\r\nIntervalo=9\r\n[Guardar log]\r\nInformaci\xF3n importante=0\r\n[S]\r\nT=\x80\r\n");
    cargarConfiguracion();
    EXPECT_EQ(configuracion.intervaloMinutos, 9);
    EXPECT_FALSE(configuracion.logInfoImportante);
    EXPECT_EQ(leerINICadena(QStringLiteral("S"), QStringLiteral("T"), {}), QStringLiteral("€"));
}

TEST(FicheroIni, EscrituraImposibleDaErrorConLaRuta)
{
    // With root the refused write could not be provoked.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes through read-only permissions";
    CarpetaPrueba carpeta;
    carpeta.escribirIni("[A]\nB=1\n");
    // Chosen while the folder could be written, refused when written: a folder found
    // read-only at the start would send the settings to the user's folders instead.
    Rutas::establecerComprobacionEscritura([](const QString&) { return true; });
    // The file is made read-only and the folder loses its write bit, so neither an in-place write
    // nor a new file beside it can succeed.
    QFile::setPermissions(carpeta.ini(), QFileDevice::ReadOwner);
    QFile::setPermissions(carpeta.ruta({}), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    try {
        escribirINIEntero(QStringLiteral("A"), QStringLiteral("B"), 2);
        FAIL() << "no error";
    } catch (const ErrorFicheroIni& e) {
        // The message names the INI file's full path.
        EXPECT_EQ(e.mensaje(), QStringLiteral("Unable to write to ") + carpeta.ini());
    }
    QFile::setPermissions(carpeta.ruta({}), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Write access comes back to the folder first; the unchanged bytes show that the failed write
    // left the old file intact.
    EXPECT_EQ(carpeta.leerIni(), QByteArray("[A]\nB=1\n"));
}

TEST(FicheroIni, EscrituraEnCarpetaInexistenteDaError)
{
    // Holds for root too: the settings file's folder does not exist.
    CarpetaPrueba carpeta;
    // The INI path follows the executable's: its name plus ".INI" in the same folder, which here
    // does not exist.
    Rutas::establecerEjecutable(carpeta.ruta(QStringLiteral("no-existe/velmoran")));
    try {
        escribirINICadena(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("x"));
        FAIL() << "no error";
    } catch (const ErrorFicheroIni& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("Unable to write to ") + carpeta.ruta(QStringLiteral("no-existe/velmoran.INI")));
        // The class name is reported as a string as well as by the type of the exception.
        EXPECT_EQ(e.nombreClase(), QStringLiteral("ErrorFicheroIni"));
    }
}

} // namespace
