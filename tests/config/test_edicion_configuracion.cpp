// Editing the settings file from the configuration dialog's values, over a temporary settings file.
#include "config/EdicionConfiguracion.h"

#include "core/Configuracion.h"
#include "core/FicheroIni.h"
#include "core/Rutas.h"
#include "support/DialogosGuion.h"
#include "support/EntornoPrueba.h"
#include "support/VigilanteFichero.h"

#include <QDir>

#include <functional>
#include <vector>

#include <csignal>
#include <sys/resource.h>

namespace {

// Takes the place of the dialog window. It records each field the code points the user to and
// counts how often the window is closed, so a test can tell a refusal (field flagged, window still
// open) from a success.
class VentanaDoble : public VentanaConfiguracion {
public:
    void senalarCampo(CampoConfiguracion campo) override { senalados.push_back(campo); }
    void cerrar() override { ++cerrada; }
    std::vector<CampoConfiguracion> senalados;
    int cerrada = 0;
};

class EdicionConfiguracion : public ::testing::Test {
protected:
    // Reads one key straight from the settings file, bypassing the loaded configuration. The
    // result is empty when the key is absent, which the checks use to show that a key was not
    // written.
    std::optional<QString> valorIni(const QString& seccion, const char* clave) const
    {
        return FicheroIni::leer(carpeta.ini(), seccion, QString::fromUtf8(clave));
    }

    CarpetaPrueba carpeta;
    DialogosGuion dialogos;
    VentanaDoble ventana;
};

// While it lives, no file of this process may grow past the given size: a write
// beyond it fails part-way, as on a full disk. Root is bound by it too.
class LimiteTamanoFichero {
public:
    // Keeps the old limits so the destructor can restore them. It ignores SIGXFSZ, because
    // otherwise going over the limit kills the process instead of making write() fail. The hard
    // limit stays unchanged, so raising the soft limit again later is allowed.
    explicit LimiteTamanoFichero(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &antes_);
        senal_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit nuevo{bytes, antes_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &nuevo);
    }
    // Restores the limit and the earlier signal handler, so later writes in the same test work
    // again.
    ~LimiteTamanoFichero()
    {
        setrlimit(RLIMIT_FSIZE, &antes_);
        std::signal(SIGXFSZ, senal_);
    }

private:
    rlimit antes_{};
    void (*senal_)(int) = nullptr;
};

// CRLF lines with a few keys. The tests that must leave the file untouched compare it with these
// exact bytes.
const QByteArray iniInicial = "[Programación]\r\nIntervalo=30\r\n[Base de datos]\r\nTipo BD MySQL - Usuario=ana\r\n";

TEST_F(EdicionConfiguracion, SinFicheroMuestraLosValoresDelDialogoYAceptarLosEscribeTodos)
{
    // With no file, the values only differ from a default-constructed ValoresConfiguracion in the
    // attachments folder, which is worked out from the program folder.
    ValoresConfiguracion esperados;
    esperados.ubicacionAdjuntos = Rutas::carpeta() + QStringLiteral("Adjuntos");
    const ValoresConfiguracion v = leerValoresConfiguracion();
    EXPECT_EQ(v, esperados);
    EXPECT_EQ(v.intervaloMinutos, QStringLiteral("15"));

    // Valid values: the window closes once and no field is flagged.
    ASSERT_TRUE(aceptarConfiguracion(v, ventana));
    EXPECT_EQ(ventana.cerrada, 1);
    EXPECT_TRUE(ventana.senalados.empty());
    EXPECT_TRUE(dialogos.registro.isEmpty()) << "nothing of the connection changed: no restart notice";

    using namespace Seccion;
    // Every key that accepting writes, with its expected text. A null valor stands for the
    // attachments path, which is only known at run time.
    const struct {
        const QString& seccion;
        const char* clave;
        const char* valor;
    } claves[] = {
        {historico, "Guardar - No Spam", "0"},
        {historico, "Guardar - Spam", "0"},
        {historico, "Guardar - Confianza", "0"},
        {programacion, "Intervalo", "15"},
        {programacion, "Sonido", "0"},
        {programacion, "Comprobar al inicio", "0"},
        {programacion, "Minimizado", "0"},
        {programacion, "Visualizar", "0"},
        {proxy, "Proxy Servidor", ""},
        {proxy, "Autenticación", "0"},
        {proxy, "Usuario Servidor", ""},
        {proxy, "Contraseña Servidor", ""},
        {opcionesGenerales, "Puerto", "110"},
        {opcionesGenerales, "Descargar adjuntos", "0"},
        {opcionesGenerales, "Descargar contenido", "0"},
        {opcionesGenerales, "Exigir TLS", "0"},
        {opcionesGenerales, "Certificados de confianza", ""},
        {guardarLog, "Errores importante", "1"},
        {guardarLog, "Errores no importante", "0"},
        {guardarLog, "Información importante", "1"},
        {guardarLog, "Información no importante", "0"},
        {spam, "Comprobar Spam", "1"},
        {spam, "Eliminar Spam", "0"},
        {spam, "Añadir Asunto si Spam", "0"},
        {spam, "Añadir Desde si Spam", "0"},
        {spam, "Añadir IP si Spam", "0"},
        {spam, "Añadir Adjunto si Spam", "0"},
        {spam, "Añadir Desde (nombre) si Spam", "0"},
        {spam, "Spam - Quitar Email confianza", "1"},
        {spam, "Spam - No Spam si Desde Nombre Confianza", "1"},
        {spam, "Spam - No Spam si IP Confianza", "1"},
        {spam, "Spam - Nº caracteres mínimo para añadir asunto a Spam", "6"},
        {spam, "Confianza - Quitar Asunto", "0"},
        {spam, "Confianza - Quitar IP", "1"},
        {spam, "Confianza - Quitar Nombre", "1"},
        {spam, "Confianza - Quitar Email", "1"},
        {spam, "Activar regla automática", "1"},
        {spam, "Spam si asunto y remitente en blanco", "0"},
        {papelera, "Guardar copia", "1"},
        {papelera, "Días", "30"},
        {puntuacion, "Activar puntuación", "1"},
        {puntuacion, "Umbral dudoso", "20"},
        {puntuacion, "Umbral spam", "99.7"},
        {puntuacion, "Eliminar por puntuación", "0"},
        {puntuacion, "Mínimo aprendidos spam", "200"},
        {puntuacion, "Mínimo aprendidos correctos", "200"},
        {visualizarEmail, "Mostrar adjuntos", "0"},
        {visualizarEmail, "Descargar adjuntos", "0"},
        {visualizarEmail, "Ubicación adjuntos", nullptr},
        {baseDatos, "Tipo BD MySQL", "0"},
        {baseDatos, "Tipo BD MySQL - Pedir usuario al inicio", "0"},
        {baseDatos, "Tipo BD MySQL - Nombre BD", ""},
        {baseDatos, "Tipo BD MySQL - Servidor", ""},
        {baseDatos, "Tipo BD MySQL - Protocolo", "mysql-4.1"},
        {baseDatos, "Tipo BD MySQL - Puerto", "3306"},
        {baseDatos, "Tipo BD MySQL - Usuario", ""},
        {baseDatos, "Tipo BD MySQL - Contraseña", ""},
    };
    for (const auto& c : claves) {
        const QString esperado = c.valor ? QString::fromUtf8(c.valor) : Rutas::carpeta() + QStringLiteral("Adjuntos");
        EXPECT_EQ(valorIni(c.seccion, c.clave), std::optional<QString>(esperado)) << c.clave;
    }
    // Every line of the file is one of those keys or a section header.
    const QString texto = FicheroIni::decodificar(carpeta.leerIni());
    // Each key line has exactly one '=' and section headers have none, so an equal count means no
    // extra key was written.
    EXPECT_EQ(texto.count(QLatin1Char('=')), static_cast<qsizetype>(std::size(claves)));
    // The Paradox type key is not among those written.
    EXPECT_FALSE(valorIni(baseDatos, "Tipo BD Paradox"));
    // The record was reloaded: the dialog's 15, not the loader's 20.
    EXPECT_EQ(configuracion.intervaloMinutos, 15);
}

TEST_F(EdicionConfiguracion, PedirUsuarioDejaElUsuarioYLaContrasenaGuardados)
{
    // A stored user and a stored encrypted password. Reading them back gives the plain password in
    // both password boxes.
    escribirINICadena(Seccion::baseDatos, QStringLiteral("Tipo BD MySQL - Usuario"), QStringLiteral("ana"));
    escribirINICadena(Seccion::baseDatos, QStringLiteral("Tipo BD MySQL - Contraseña"),
        cifrarContrasena(QStringLiteral("secreta"), claveCifrado));
    ValoresConfiguracion v = leerValoresConfiguracion();
    EXPECT_EQ(v.bdUsuario, QStringLiteral("ana"));
    EXPECT_EQ(v.bdContrasena, QStringLiteral("secreta"));
    EXPECT_EQ(v.bdContrasena2, QStringLiteral("secreta"));
    // With "ask user at start" ticked, the typed user and password are not saved. The file keeps
    // "ana", and the reloaded configuration keeps "secreta".
    v.bdPedirUsuario = true;
    v.bdUsuario = QStringLiteral("otro");
    v.bdContrasena = v.bdContrasena2 = QStringLiteral("nueva");

    ASSERT_TRUE(aceptarConfiguracion(v, ventana));
    EXPECT_EQ(valorIni(Seccion::baseDatos, "Tipo BD MySQL - Pedir usuario al inicio"), QStringLiteral("1"));
    EXPECT_EQ(valorIni(Seccion::baseDatos, "Tipo BD MySQL - Usuario"), QStringLiteral("ana"));
    EXPECT_EQ(configuracion.bdContrasena, QStringLiteral("secreta"));

    // Unchecked again, both are written.
    v.bdPedirUsuario = false;
    ASSERT_TRUE(aceptarConfiguracion(v, ventana));
    EXPECT_EQ(configuracion.bdUsuario, QStringLiteral("otro"));
    EXPECT_EQ(configuracion.bdContrasena, QStringLiteral("nueva"));
}

TEST_F(EdicionConfiguracion, ContrasenasDistintasNoEscribenNadaYAvisanDelReinicio)
{
    carpeta.escribirIni(iniInicial);
    ValoresConfiguracion v = leerValoresConfiguracion();
    // The passwords differ only in letter case, which is enough to refuse them.
    // historicoGuardarSpam also changes, and the unchanged file shows that nothing at all was
    // written.
    v.bdContrasena = QStringLiteral("Clave");
    v.bdContrasena2 = QStringLiteral("clave");
    v.historicoGuardarSpam = true;

    EXPECT_FALSE(aceptarConfiguracion(v, ventana));
    EXPECT_EQ(carpeta.leerIni(), iniInicial);
    EXPECT_EQ(ventana.cerrada, 0);
    EXPECT_EQ(ventana.senalados, std::vector<CampoConfiguracion>{CampoConfiguracion::Contrasena});
    EXPECT_EQ(dialogos.registro, QStringList{QStringLiteral("informacion: Las contraseñas deben coincidir.")});
}

TEST_F(EdicionConfiguracion, SoloUnCambioDeLaConexionPideReiniciar)
{
    carpeta.escribirIni(iniInicial);
    // Only the connection fields (database type, server, password) bring the restart notice. Each
    // case reads back what the previous accept wrote, so the password case changes only the
    // password, with the server already set.
    const struct {
        const char* caso;
        std::function<void(ValoresConfiguracion&)> cambiar;
        bool aviso;
    } casos[] = {
        {"nada", [](ValoresConfiguracion&) {}, false},
        {"intervalo", [](ValoresConfiguracion& v) { v.intervaloMinutos = QStringLiteral("3"); }, false},
        {"tipo de base", [](ValoresConfiguracion& v) { v.tipoBDMySQL = true; }, true},
        {"servidor", [](ValoresConfiguracion& v) { v.bdServidor = QStringLiteral("db.local"); }, true},
        {"contraseña", [](ValoresConfiguracion& v) { v.bdContrasena = v.bdContrasena2 = QStringLiteral("otra"); }, true},
    };
    for (const auto& c : casos) {
        ValoresConfiguracion v = leerValoresConfiguracion();
        c.cambiar(v);
        // Cleared after the change, so only this accept's messages are checked.
        dialogos.registro.clear();
        ASSERT_TRUE(aceptarConfiguracion(v, ventana)) << c.caso;
        EXPECT_EQ(dialogos.registro.contains(QStringLiteral("informacion: ") + avisoReinicio), c.aviso) << c.caso;
    }
}

TEST_F(EdicionConfiguracion, IntervaloYPuertoVaciosSeGuardanComoCero)
{
    // Empty interval and port text are written as "0" and loaded as 0, not refused like other bad
    // numbers.
    ValoresConfiguracion v = leerValoresConfiguracion();
    v.intervaloMinutos.clear();
    v.puerto.clear();
    ASSERT_TRUE(aceptarConfiguracion(v, ventana));
    EXPECT_EQ(valorIni(Seccion::programacion, "Intervalo"), QStringLiteral("0"));
    EXPECT_EQ(valorIni(Seccion::opcionesGenerales, "Puerto"), QStringLiteral("0"));
    EXPECT_EQ(configuracion.intervaloMinutos, 0);
    EXPECT_EQ(configuracion.puerto, 0);
}

TEST_F(EdicionConfiguracion, UnNumeroNoValidoNoEscribeNada)
{
    // A pointer to member picks the field to spoil in each case. The cases are trailing letters, a
    // leading space, a value too large for an int, a decimal, and an empty minimum subject length,
    // which unlike an empty interval or port is refused.
    const struct {
        QString ValoresConfiguracion::*campo;
        const char* texto;
        CampoConfiguracion senalado;
    } casos[] = {
        {&ValoresConfiguracion::intervaloMinutos, "12a", CampoConfiguracion::Minutos},
        {&ValoresConfiguracion::intervaloMinutos, " 5", CampoConfiguracion::Minutos},
        {&ValoresConfiguracion::puerto, "8080x", CampoConfiguracion::Puerto},
        {&ValoresConfiguracion::puerto, "99999999999", CampoConfiguracion::Puerto},
        {&ValoresConfiguracion::spamMinCaracteresAsunto, "", CampoConfiguracion::SpamNumCaracteres},
        {&ValoresConfiguracion::spamMinCaracteresAsunto, "6.5", CampoConfiguracion::SpamNumCaracteres},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        carpeta.escribirIni(iniInicial);
        // A value the file cannot produce, so a reload after the refusal would show up as a
        // change.
        configuracion.intervaloMinutos = 99;
        dialogos.registro.clear();
        ventana.senalados.clear();
        ValoresConfiguracion v = leerValoresConfiguracion();
        // A valid change alongside the bad one, so the unchanged file shows that nothing was
        // written at all.
        v.historicoGuardarNoSpam = true;
        v.*c.campo = QString::fromUtf8(c.texto);

        EXPECT_FALSE(aceptarConfiguracion(v, ventana));
        EXPECT_EQ(carpeta.leerIni(), iniInicial);
        EXPECT_EQ(dialogos.registro,
            QStringList{QStringLiteral("error: '%1' no es un valor entero válido").arg(QString::fromUtf8(c.texto))});
        EXPECT_EQ(ventana.senalados, std::vector<CampoConfiguracion>{c.senalado});
        EXPECT_EQ(ventana.cerrada, 0);
        EXPECT_EQ(configuracion.intervaloMinutos, 99);
    }
}

TEST_F(EdicionConfiguracion, UnFicheroQueNoSePuedeEscribirSeMuestraYElDialogoSigueAbierto)
{
    // A folder where the settings file should be: no write can succeed, not even as root.
    ASSERT_TRUE(QDir().mkpath(carpeta.ini()));
    EXPECT_FALSE(aceptarConfiguracion(leerValoresConfiguracion(), ventana));
    EXPECT_EQ(dialogos.registro, QStringList{QStringLiteral("error: Unable to write to ") + carpeta.ini()});
    EXPECT_EQ(ventana.cerrada, 0);
}

TEST_F(EdicionConfiguracion, LaContrasenaDelProxySeGuardaCifradaYSeLeeEnClaro)
{
    // The proxy password includes a non-ASCII letter and an '=', so both storage and decoding are
    // exercised.
    ValoresConfiguracion v = leerValoresConfiguracion();
    v.autenticacion = true;
    v.usuarioServidor = QStringLiteral("proxy");
    v.contrasenaServidor = QStringLiteral("Contraseña ñ=1");
    ASSERT_TRUE(aceptarConfiguracion(v, ventana));

    // The file stores the output of cifrarContrasena with claveCifrado, and the plain text appears
    // nowhere in it. Both the dialog and the loaded configuration read the plain value back.
    EXPECT_EQ(valorIni(Seccion::proxy, "Contraseña Servidor"), cifrarContrasena(v.contrasenaServidor, claveCifrado));
    EXPECT_FALSE(FicheroIni::decodificar(carpeta.leerIni()).contains(QStringLiteral("Contraseña ñ")));
    EXPECT_EQ(leerValoresConfiguracion().contrasenaServidor, v.contrasenaServidor);
    EXPECT_EQ(configuracion.contrasenaServidor, v.contrasenaServidor);
}

TEST_F(EdicionConfiguracion, ExigirTLSMuestraLoVigenteYSoloLoActivaElUsuario)
{
    // With or without a settings file, the dialog shows what the check would use.
    for (const bool conFichero : {false, true}) {
        if (conFichero)
            carpeta.escribirIni("[Opciones generales]\nPuerto=110\n");
        cargarConfiguracion();
        EXPECT_EQ(leerValoresConfiguracion().exigirTLS, configuracion.exigirTLS) << conFichero;
    }
    ValoresConfiguracion v = leerValoresConfiguracion();
    // It starts off in both cases, and only an explicit tick from the user writes "1".
    EXPECT_FALSE(v.exigirTLS);
    v.exigirTLS = true;
    ASSERT_TRUE(aceptarConfiguracion(v, ventana));
    EXPECT_EQ(valorIni(Seccion::opcionesGenerales, "Exigir TLS"), QStringLiteral("1"));
    EXPECT_TRUE(configuracion.exigirTLS);
}

TEST_F(EdicionConfiguracion, ElTipoDeBaseDeDatosSeEscribeYSeLee)
{
    // The database type checkbox is written as "1" or "0", and it is loaded back into both the
    // configuration and the dialog.
    ValoresConfiguracion v = leerValoresConfiguracion();
    EXPECT_FALSE(v.tipoBDMySQL);
    v.tipoBDMySQL = true;
    ASSERT_TRUE(aceptarConfiguracion(v, ventana));
    EXPECT_EQ(valorIni(Seccion::baseDatos, "Tipo BD MySQL"), QStringLiteral("1"));
    EXPECT_TRUE(configuracion.tipoBDMySQL);
    EXPECT_TRUE(leerValoresConfiguracion().tipoBDMySQL);

    v.tipoBDMySQL = false;
    ASSERT_TRUE(aceptarConfiguracion(v, ventana));
    EXPECT_EQ(valorIni(Seccion::baseDatos, "Tipo BD MySQL"), QStringLiteral("0"));
    EXPECT_FALSE(configuracion.tipoBDMySQL);
}

TEST_F(EdicionConfiguracion, AceptarEscribeElFicheroUnaSolaVezYEnteroDeUnGolpe)
{
    carpeta.escribirIni(iniInicial);
    ValoresConfiguracion v = leerValoresConfiguracion();
    v.sonido = true;
    // Counts replacements and in-place writes of the settings path while it lives. One rename over
    // the file and no direct write mean the new content was written elsewhere first. The untouched
    // user key shows that the whole file was carried over.
    VigilanteFichero vigilante(carpeta.ini());
    ASSERT_TRUE(aceptarConfiguracion(v, ventana));
    const VigilanteFichero::Cuenta c = vigilante.cuenta();
    EXPECT_EQ(c.reemplazos, 1) << "one new file renamed over the old one";
    EXPECT_EQ(c.escriturasDirectas, 0) << "never written in place";
    EXPECT_EQ(valorIni(Seccion::programacion, "Sonido"), QStringLiteral("1"));
    EXPECT_EQ(valorIni(Seccion::baseDatos, "Tipo BD MySQL - Usuario"), QStringLiteral("ana"));
}

TEST_F(EdicionConfiguracion, UnaEscrituraQueFallaAMediasDejaElFicheroAnterior)
{
    carpeta.escribirIni(iniInicial);
    ValoresConfiguracion v = leerValoresConfiguracion();
    v.historicoGuardarSpam = true;
    v.intervaloMinutos = QStringLiteral("45");
    {
        // The new file (some 2 KB) is refused after its first bytes.
        const LimiteTamanoFichero limite(static_cast<rlim_t>(iniInicial.size()));
        EXPECT_FALSE(aceptarConfiguracion(v, ventana));
    }
    // The limit is lifted when the block ends. The old file is still there byte for byte, the
    // error names the path, the window stays open, and no temporary copy is left in the folder.
    EXPECT_EQ(carpeta.leerIni(), iniInicial);
    EXPECT_EQ(dialogos.registro, QStringList{QStringLiteral("error: Unable to write to ") + carpeta.ini()});
    EXPECT_EQ(ventana.cerrada, 0);
    EXPECT_EQ(QDir(carpeta.ruta({})).entryList(QDir::Files), QStringList{QStringLiteral("velmoran.INI")})
        << "no half-written copy left beside it";

    // The same values go through once the disk takes them.
    dialogos.registro.clear();
    // The same values are accepted once writes work again, so the failure left no state behind
    // that blocks a retry.
    ASSERT_TRUE(aceptarConfiguracion(v, ventana));
    EXPECT_EQ(valorIni(Seccion::programacion, "Intervalo"), QStringLiteral("45"));
}

} // namespace
