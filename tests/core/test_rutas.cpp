// Where the files live: beside a copy whose folder its user can write, in the user's own
// folders for an installed one, with an administrator's settings file read as defaults.
#include "core/Configuracion.h"
#include "core/Equipo.h"
#include "core/Errores.h"
#include "core/FicheroIni.h"
#include "core/Rutas.h"
#include "support/EntornoPrueba.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>

namespace {

// Sets variables of the environment for one test and puts the old values back.
class Entorno {
public:
    ~Entorno()
    {
        for (const auto& [nombre, valor] : antes_) {
            if (valor)
                qputenv(nombre.c_str(), *valor);
            else
                qunsetenv(nombre.c_str());
        }
    }
    void poner(const char* nombre, const std::optional<QString>& valor)
    {
        if (!antes_.count(nombre))
            antes_[nombre] = qEnvironmentVariableIsSet(nombre) ? std::optional<QByteArray>(qgetenv(nombre)) : std::nullopt;
        if (valor)
            qputenv(nombre, QFile::encodeName(*valor));
        else
            qunsetenv(nombre);
    }

private:
    std::map<std::string, std::optional<QByteArray>> antes_;
};

// The answer the system would give for the executable's folder: root writes through
// permission bits, so the tests say it themselves.
class Escritura {
public:
    explicit Escritura(bool escribible)
    {
        Rutas::establecerComprobacionEscritura([escribible](const QString&) { return escribible; });
    }
    ~Escritura() { Rutas::establecerComprobacionEscritura({}); }
};

int modo(const QString& ruta)
{
    struct stat s {};
    if (::stat(QFile::encodeName(ruta).constData(), &s) != 0)
        return -1;
    return static_cast<int>(s.st_mode & 07777);
}

QByteArray contenido(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct CasoCarpetas {
    const char* nombre;
    const char* ejecutable; // "%T" is the test's folder
    bool escribible;        // what the system says of the executable's folder
    std::optional<const char*> xdgConfig;
    std::optional<const char*> xdgDatos;
    bool instalado;
    const char* ini;     // "%H" is HOME
    const char* carpeta;
    const char* bd;
    const char* administrador;
};

void PrintTo(const CasoCarpetas& c, std::ostream* os)
{
    *os << c.nombre;
}

class Carpetas : public ::testing::TestWithParam<CasoCarpetas> {};

TEST_P(Carpetas, SeEligenSegunLaCarpetaDelEjecutable)
{
    const CasoCarpetas& c = GetParam();
    QTemporaryDir t;
    ASSERT_TRUE(t.isValid());
    const QString raiz = t.path();
    const QString casa = raiz + QStringLiteral("/casa");
    const auto ruta = [&](const char* patron) {
        return QString::fromUtf8(patron).replace(QStringLiteral("%T"), raiz).replace(QStringLiteral("%H"), casa);
    };
    ASSERT_TRUE(QDir().mkpath(raiz + QStringLiteral("/bin")));
    Entorno entorno;
    entorno.poner("HOME", casa);
    entorno.poner("XDG_CONFIG_HOME", c.xdgConfig ? std::optional<QString>(ruta(*c.xdgConfig)) : std::nullopt);
    entorno.poner("XDG_DATA_HOME", c.xdgDatos ? std::optional<QString>(ruta(*c.xdgDatos)) : std::nullopt);
    const Escritura escritura(c.escribible);
    Rutas::establecerEjecutable(ruta(c.ejecutable));

    EXPECT_EQ(Rutas::instalado(), c.instalado);
    EXPECT_EQ(Rutas::ficheroIni(), ruta(c.ini));
    EXPECT_EQ(Rutas::carpeta(), ruta(c.carpeta));
    EXPECT_EQ(Rutas::ficheroBDLocal(), ruta(c.bd));
    EXPECT_EQ(Rutas::ficheroIniAdministrador(), ruta(c.administrador));
    EXPECT_TRUE(Rutas::descripcion().contains(ruta(c.ini)));
    EXPECT_TRUE(Rutas::descripcion().contains(ruta(c.carpeta)));
    Rutas::establecerEjecutable({});
}

INSTANTIATE_TEST_SUITE_P(Rutas, Carpetas,
    ::testing::Values(
        CasoCarpetas{"escribible", "%T/bin/velmoran", true, "%T/conf", "%T/datos", false, "%T/bin/velmoran.INI",
            "%T/bin/", "%T/bin/velmoran.db", ""},
        CasoCarpetas{"soloLectura", "%T/bin/velmoran", false, "%T/conf", "%T/datos", true,
            "%T/conf/velmoran/velmoran.INI", "%T/datos/velmoran/", "%T/datos/velmoran/velmoran.db", "%T/bin/velmoran.INI"},
        // Unset, empty or relative: the defaults under the home folder.
        CasoCarpetas{"soloLecturaSinXdg", "%T/bin/velmoran", false, std::nullopt, std::nullopt, true,
            "%H/.config/velmoran/velmoran.INI", "%H/.local/share/velmoran/", "%H/.local/share/velmoran/velmoran.db", "%T/bin/velmoran.INI"},
        CasoCarpetas{"soloLecturaXdgVacio", "%T/bin/velmoran", false, "", "", true, "%H/.config/velmoran/velmoran.INI",
            "%H/.local/share/velmoran/", "%H/.local/share/velmoran/velmoran.db", "%T/bin/velmoran.INI"},
        CasoCarpetas{"soloLecturaXdgRelativo", "%T/bin/velmoran", false, "conf", "datos", true,
            "%H/.config/velmoran/velmoran.INI", "%H/.local/share/velmoran/", "%H/.local/share/velmoran/velmoran.db", "%T/bin/velmoran.INI"},
        // The names follow the executable's, as beside it: ".INI" in place of the extension, ".db" after it.
        CasoCarpetas{"soloLecturaConExtension", "%T/bin/velmoran.bin", false, "%T/conf", "%T/datos", true,
            "%T/conf/velmoran/velmoran.INI", "%T/datos/velmoran/", "%T/datos/velmoran/velmoran.bin.db",
            "%T/bin/velmoran.INI"},
        // A folder that is not there: the files are sought beside it, and fail there by name.
        CasoCarpetas{"carpetaInexistente", "%T/no-existe/velmoran", false, "%T/conf", "%T/datos", false,
            "%T/no-existe/velmoran.INI", "%T/no-existe/", "%T/no-existe/velmoran.db", ""},
        // Nothing writes under /usr while it runs, not even root.
        CasoCarpetas{"bajoUsr", "/usr/bin/velmoran", true, "%T/conf", "%T/datos", true,
            "%T/conf/velmoran/velmoran.INI", "%T/datos/velmoran/", "%T/datos/velmoran/velmoran.db", "/usr/bin/velmoran.INI"}),
    [](const ::testing::TestParamInfo<CasoCarpetas>& i) { return std::string(i.param.nombre); });

TEST(Rutas, SinComprobacionForzadaDecideElSistema)
{
    QTemporaryDir t;
    ASSERT_TRUE(t.isValid());
    Rutas::establecerEjecutable(t.filePath(QStringLiteral("velmoran")));
    EXPECT_FALSE(Rutas::instalado());
    EXPECT_EQ(Rutas::ficheroIni(), t.filePath(QStringLiteral("velmoran.INI")));
    if (geteuid() != 0) {
        // Root writes through permission bits; the program run as an ordinary user is tested in tests/app.
        QFile::setPermissions(t.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_TRUE(Rutas::instalado());
        QFile::setPermissions(t.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    Rutas::establecerEjecutable({});
}

// An installed program with an administrator's settings file beside it.
class Instalado : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(t.isValid());
        ASSERT_TRUE(QDir().mkpath(t.filePath(QStringLiteral("bin"))));
        entorno.poner("XDG_CONFIG_HOME", t.filePath(QStringLiteral("casa/conf")));
        entorno.poner("XDG_DATA_HOME", t.filePath(QStringLiteral("casa/datos")));
        Rutas::establecerEjecutable(t.filePath(QStringLiteral("bin/velmoran")));
        configuracion = TConfiguracion{};
    }
    void TearDown() override
    {
        Rutas::establecerEjecutable({});
        configuracion = TConfiguracion{};
    }
    void escribir(const QString& ruta, const QByteArray& texto)
    {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(texto);
    }

    QTemporaryDir t;
    Entorno entorno;
    Escritura escritura{false};
};

TEST_F(Instalado, LosAjustesDelAdministradorSonLosValoresPorOmision)
{
    const QString administrador = t.filePath(QStringLiteral("bin/velmoran.INI"));
    const QByteArray deAdministrador = "[Programaci\xC3\xB3n]\nIntervalo=7\nSonido=1\n"
                                       "[Equipo]\nIdentificador=11111111-1111-1111-1111-111111111111\n";
    escribir(administrador, deAdministrador);
    ASSERT_EQ(Rutas::ficheroIniAdministrador(), administrador);
    EXPECT_TRUE(Rutas::descripcion().contains(administrador));

    Rutas::crearCarpetas();
    const QString conf = t.filePath(QStringLiteral("casa/conf/velmoran"));
    const QString datos = t.filePath(QStringLiteral("casa/datos/velmoran"));
    EXPECT_EQ(modo(t.filePath(QStringLiteral("casa"))), 0700);
    EXPECT_EQ(modo(conf), 0700);
    EXPECT_EQ(modo(datos), 0700);

    cargarConfiguracion();
    EXPECT_EQ(configuracion.intervaloMinutos, 7);
    EXPECT_TRUE(configuracion.sonido);
    EXPECT_EQ(configuracion.ubicacionAdjuntos, datos + QStringLiteral("/Adjuntos"));

    // What the user changes goes to the user's file; the administrator's stays as it was.
    escribirINIEntero(QStringLiteral("Programación"), QStringLiteral("Intervalo"), 9);
    const QString propio = conf + QStringLiteral("/velmoran.INI");
    EXPECT_EQ(contenido(propio), QByteArray("[Programaci\xC3\xB3n]\nIntervalo=9\n"));
    EXPECT_EQ(modo(propio), 0600);
    cargarConfiguracion();
    EXPECT_EQ(configuracion.intervaloMinutos, 9);
    EXPECT_TRUE(configuracion.sonido);

    // Each user of the machine is a workstation of its own.
    const QString equipo = identificadorEquipo();
    EXPECT_NE(equipo, QStringLiteral("11111111-1111-1111-1111-111111111111"));
    EXPECT_TRUE(contenido(propio).contains(equipo.toUtf8()));
    EXPECT_EQ(contenido(administrador), deAdministrador);
}

TEST_F(Instalado, CarpetaQueNoSePuedeCrearDiceCual)
{
    // A file where the data folder's parent should be: no one can make a folder in it, root included.
    escribir(t.filePath(QStringLiteral("fichero")), "x");
    entorno.poner("XDG_DATA_HOME", t.filePath(QStringLiteral("fichero/datos")));
    try {
        Rutas::crearCarpetas();
        FAIL() << "no error";
    } catch (const ErrorFichero& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("No se puede crear la carpeta %1: hay un fichero con ese nombre")
                                   .arg(t.filePath(QStringLiteral("fichero"))));
    }
}

TEST(Rutas, AvisoDelUsuarioAntesQueElDeJuntoAlEjecutable)
{
    QTemporaryDir t;
    ASSERT_TRUE(t.isValid());
    Entorno entorno;
    entorno.poner("XDG_CONFIG_HOME", t.filePath(QStringLiteral("conf")));
    entorno.poner("XDG_DATA_HOME", t.filePath(QStringLiteral("datos")));
    const Escritura escritura(false);
    Rutas::establecerEjecutable(t.filePath(QStringLiteral("velmoran")));
    EXPECT_EQ(Rutas::ficheroAviso(), QString());
    const QString junto = t.filePath(QStringLiteral("aviso.wav"));
    ASSERT_TRUE(QFile(junto).open(QIODevice::WriteOnly));
    EXPECT_EQ(Rutas::ficheroAviso(), junto);
    Rutas::crearCarpetas();
    const QString propio = t.filePath(QStringLiteral("datos/velmoran/aviso.wav"));
    ASSERT_TRUE(QFile(propio).open(QIODevice::WriteOnly));
    EXPECT_EQ(Rutas::ficheroAviso(), propio);
    Rutas::establecerEjecutable({});
}

} // namespace
