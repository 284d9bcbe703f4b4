/*
 * Tests for configuration loading from the ini file, password scrambling, the timer interval and
 * the strict integer and date conversions. Each loading test builds a CarpetaPrueba, may write an
 * ini through it, calls cargarConfiguracion and then reads the global configuracion. The
 * scrambling tests pair cifrarContrasena with descifrarContrasena, directly and through
 * escribirINICadena and leerINICadena. The conversion tests check both the converted value and the
 * exact ErrorConversion message, including its textoError form.
 */
#include "core/Configuracion.h"
#include "core/Conversiones.h"
#include "core/Errores.h"
#include "core/FicheroIni.h"
#include "core/Rutas.h"
#include "support/EntornoPrueba.h"
#include "support/VigilanteFichero.h"

#include <QFile>

#include <limits>
#include <utility>

namespace {

TEST(Configuracion, SinFicheroTodoTomaSuDefecto)
{
    CarpetaPrueba carpeta;
    // Set to 99 first, so reading 20 proves loading overwrote the old value.
    configuracion.intervaloMinutos = 99;
    cargarConfiguracion();
    const TConfiguracion& c = configuracion;
    EXPECT_EQ(c.intervaloMinutos, 20);
    EXPECT_EQ(c.puerto, 110);
    EXPECT_TRUE(c.tipoBDParadox);
    EXPECT_FALSE(c.tipoBDMySQL);
    EXPECT_TRUE(c.logErroresImportante);
    EXPECT_FALSE(c.logErroresNoImportante);
    EXPECT_TRUE(c.logInfoImportante);
    EXPECT_FALSE(c.logInfoNoImportante);
    EXPECT_TRUE(c.comprobarSpamActivo);
    EXPECT_EQ(c.spamMinCaracteresAsunto, 6);
    EXPECT_EQ(c.bdProtocolo, QStringLiteral("mysql-4.1"));
    EXPECT_EQ(c.bdPuerto, QStringLiteral("3306"));
    EXPECT_EQ(c.ubicacionAdjuntos, Rutas::carpeta() + QStringLiteral("Adjuntos"));
    EXPECT_TRUE(Rutas::carpeta().endsWith(QLatin1Char('/')));
    EXPECT_FALSE(QFile::exists(carpeta.ini())) << "loading never writes";
}

TEST(Configuracion, ClavesYSeccionesDeLosCasosDudosos)
{
    CarpetaPrueba carpeta;
    // Proxy Servidor appears in two sections and only the [Proxy] one counts. Both passwords are
    // stored scrambled, and the clear "secreto" must not appear in the file.
    carpeta.escribirIni(QStringLiteral(
        "[Opciones generales]\nPuerto=1080\nProxy Servidor=ignorado\n"
        "[Proxy]\nProxy Servidor=proxy.local\nAutenticación=1\nUsuario Servidor=u\nContraseña Servidor=%1\n"
        "[Spam]\nConfianza - Quitar Email=0\nSpam - Nº caracteres mínimo para añadir asunto a Spam=0\n"
        "[Base de datos]\nTipo BD MySQL=1\nTipo BD MySQL - Contraseña=%2\n")
                            .arg(cifrarContrasena(QStringLiteral("secreto"), claveCifrado),
                                cifrarContrasena(QStringLiteral("señal"), claveCifrado))
                            .toUtf8());
    cargarConfiguracion();
    EXPECT_EQ(configuracion.puerto, 1080);
    EXPECT_EQ(configuracion.proxyServidor, QStringLiteral("proxy.local"));
    EXPECT_TRUE(configuracion.autenticacion);
    EXPECT_EQ(configuracion.contrasenaServidor, QStringLiteral("secreto"));
    EXPECT_FALSE(configuracion.confianzaQuitarEmail);
    EXPECT_EQ(configuracion.spamMinCaracteresAsunto, 0);
    EXPECT_TRUE(configuracion.tipoBDMySQL);
    EXPECT_EQ(configuracion.bdContrasena, QStringLiteral("señal"));
    EXPECT_FALSE(carpeta.leerIni().contains("secreto"));
}

TEST(Cifrado, IdaYVuelta)
{
    const QString casos[] = {QString(), QStringLiteral("a"), QStringLiteral("contraseña con acentos: áéíóú ÑÜ"),
        QStringLiteral(" blancos al borde "), QStringLiteral("\"comillas\";=[x]"), QStringLiteral("€ 中文 😀")};
    for (const QString& t : casos) {
        const QString c = cifrarContrasena(t, claveCifrado);
        EXPECT_EQ(descifrarContrasena(c, claveCifrado), t);
        EXPECT_EQ(c, cifrarContrasena(t, claveCifrado)) << "each call re-seeds the generator";
        // Each UTF-8 byte takes two characters: "a" gives 2 and "€" (3 bytes) gives 6.
        EXPECT_EQ(c.size(), t.toUtf8().size() * 2);
        if (!t.isEmpty()) {
            EXPECT_NE(c, t);
        }
    }
    EXPECT_EQ(cifrarContrasena(QString(), claveCifrado), QString());
    // Another key gives another result for the same text.
    EXPECT_NE(cifrarContrasena(QStringLiteral("abc"), 1), cifrarContrasena(QStringLiteral("abc"), 2));
}

TEST(Cifrado, SobreviveAlFicheroAunqueLosBytesNoQuepanEnUnValor)
{
    CarpetaPrueba carpeta;
    // Every character up to 255: the scrambled bytes take values (zero, line breaks,
    // quotes, blanks) that a settings value could not carry as they are.
    QString t;
    // Code 0 is replaced by 1, so the 256 characters contain no NUL.
    for (int i = 0; i < 256; ++i)
        t += QChar(i == 0 ? 1 : i);
    const QString cifrado = cifrarContrasena(t, claveCifrado);
    escribirINICadena(QStringLiteral("Conexión"), QStringLiteral("Contraseña"), cifrado);
    EXPECT_EQ(descifrarContrasena(leerINICadena(QStringLiteral("Conexión"), QStringLiteral("Contraseña"), {}), claveCifrado), t);
}

TEST(Cifrado, ValorEscritoAManoSeUsaTalCual)
{
    // Clear text that happens to look hexadecimal unscrambles to bytes that are no text.
    for (const char* escrito : {"no es hex", "123456", "DEADBEEF", "cafe"}) {
        SCOPED_TRACE(escrito);
        EXPECT_EQ(descifrarContrasena(QString::fromLatin1(escrito), claveCifrado), QString::fromLatin1(escrito));
    }
}

TEST(Configuracion, IntervaloDelTemporizador)
{
    // The timer takes an int of milliseconds; about 50 days would wrap round to seconds.
    const std::pair<int, int> casos[] = {{20, 1200000}, {0, 0}, {35791, 2147460000}, {35792, 2147483647},
        {71583, 2147483647}, {std::numeric_limits<int>::max(), 2147483647}, {-5, 0}};
    for (const auto& [minutos, milisegundos] : casos)
        EXPECT_EQ(intervaloTemporizador(minutos), milisegundos) << minutos;
}

TEST(Configuracion, ExigirTLSEnOpcionesGenerales)
{
    CarpetaPrueba carpeta;
    cargarConfiguracion();
    EXPECT_FALSE(configuracion.exigirTLS) << "plain servers keep working by default";
    carpeta.escribirIni(QStringLiteral("[Opciones generales]\nExigir TLS=1\n").toUtf8());
    cargarConfiguracion();
    EXPECT_TRUE(configuracion.exigirTLS);
}

TEST(Conversiones, EnteroInvalidoDaElMensajeDado)
{
    EXPECT_EQ(convertirEntero(QStringLiteral("3306")), 3306);
    try {
        convertirEntero(QStringLiteral("33o6"));
        FAIL();
    } catch (const ErrorConversion& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("'33o6' no es un valor entero válido"));
        EXPECT_EQ(textoError(e), QStringLiteral("ErrorConversion : '33o6' no es un valor entero válido"));
    }
}

TEST(Conversiones, FechaCortaEstricta)
{
    const struct {
        const char* texto;
        QDate fecha; // invalid: the text is no date
    } casos[] = {
        {"05/03/2024", QDate(2024, 3, 5)},
        {"5/3/2024", QDate(2024, 3, 5)},
        {" 29/02/2024 ", QDate(2024, 2, 29)},
        {"31/12/1999", QDate(1999, 12, 31)},
        {"29/02/2023", {}},
        {"31/02/2024", {}},
        {"31/04/2024", {}},
        {"00/01/2024", {}},
        {"01/00/2024", {}},
        {"12/13/2024", {}},
        {"05/03/24", {}},
        {"2024-03-05", {}},
        {"05-03-2024", {}},
        {"05/03/2024 10:00", {}},
        {"hoy", {}},
        {"", {}},
    };
    for (const auto& c : casos) {
        const QString texto = QString::fromUtf8(c.texto);
        if (c.fecha.isValid()) {
            EXPECT_EQ(convertirFecha(texto), c.fecha) << c.texto;
            continue;
        }
        try {
            convertirFecha(texto);
            ADD_FAILURE() << c.texto << " was taken as a date";
        } catch (const ErrorConversion& e) {
            EXPECT_EQ(e.mensaje(), QStringLiteral("'%1' no es una fecha válida").arg(texto));
        }
    }
    // The output pads day and month to two digits.
    EXPECT_EQ(textoFechaCorta(QDate(2024, 3, 5)), QStringLiteral("05/03/2024"));
}

TEST(Configuracion, CargarLeeElFicheroUnaVezYNoLoEscribe)
{
    CarpetaPrueba carpeta;
    carpeta.escribirIni("[Programación]\nIntervalo=5\n[Spam]\nComprobar Spam=0\n");
    // VigilanteFichero counts the opens, direct writes and replacements of the ini; loading must
    // open it exactly once and write nothing.
    VigilanteFichero vigilante(carpeta.ini());
    cargarConfiguracion();
    const VigilanteFichero::Cuenta c = vigilante.cuenta();
    EXPECT_EQ(c.aperturas, 1);
    EXPECT_EQ(c.escriturasDirectas + c.reemplazos, 0);
    EXPECT_EQ(configuracion.intervaloMinutos, 5);
    EXPECT_FALSE(configuracion.comprobarSpamActivo);
}

} // namespace
