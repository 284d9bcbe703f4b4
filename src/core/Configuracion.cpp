#include "core/Configuracion.h"

#include "core/FicheroIni.h"
#include "core/Rutas.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

TConfiguracion configuracion;

void cargarConfiguracion()
{
    TConfiguracion c;
    const auto b = [](const QString& s, const char* k, bool d) { return leerINIBooleano(s, QString::fromUtf8(k), d); };
    const auto i = [](const QString& s, const char* k, int d) { return leerINIEntero(s, QString::fromUtf8(k), d); };
    const auto t = [](const QString& s, const char* k, const QString& d) { return leerINICadena(s, QString::fromUtf8(k), d); };

    c.intervaloMinutos = i(Seccion::programacion, "Intervalo", 20);
    c.sonido = b(Seccion::programacion, "Sonido", false);
    c.comprobarAlInicio = b(Seccion::programacion, "Comprobar al inicio", false);
    c.minimizado = b(Seccion::programacion, "Minimizado", false);
    c.visualizarAviso = b(Seccion::programacion, "Visualizar", false);

    c.puerto = i(Seccion::opcionesGenerales, "Puerto", 110);
    c.certificadosConfianza = t(Seccion::opcionesGenerales, "Certificados de confianza", {});
    c.descargarAdjuntos = b(Seccion::opcionesGenerales, "Descargar adjuntos", false);
    c.descargarContenido = b(Seccion::opcionesGenerales, "Descargar contenido", false);
    c.exigirTLS = b(Seccion::opcionesGenerales, "Exigir TLS", false);

    c.proxyServidor = t(Seccion::proxy, "Proxy Servidor", {});
    c.autenticacion = b(Seccion::proxy, "Autenticación", false);
    c.usuarioServidor = t(Seccion::proxy, "Usuario Servidor", {});
    c.contrasenaServidor = descifrarContrasena(t(Seccion::proxy, "Contraseña Servidor", {}), claveCifrado);

    c.logErroresImportante = b(Seccion::guardarLog, "Errores importante", true);
    c.logErroresNoImportante = b(Seccion::guardarLog, "Errores no importante", false);
    c.logInfoImportante = b(Seccion::guardarLog, "Información importante", true);
    c.logInfoNoImportante = b(Seccion::guardarLog, "Información no importante", false);

    c.comprobarSpamActivo = b(Seccion::spam, "Comprobar Spam", true);
    c.eliminarSpam = b(Seccion::spam, "Eliminar Spam", false);
    c.anadirAsuntoSiSpam = b(Seccion::spam, "Añadir Asunto si Spam", false);
    c.anadirDesdeSiSpam = b(Seccion::spam, "Añadir Desde si Spam", false);
    c.anadirIPSiSpam = b(Seccion::spam, "Añadir IP si Spam", false);
    c.anadirAdjuntoSiSpam = b(Seccion::spam, "Añadir Adjunto si Spam", false);
    c.anadirDesdeNombreSiSpam = b(Seccion::spam, "Añadir Desde (nombre) si Spam", false);
    c.spamQuitarEmailConfianza = b(Seccion::spam, "Spam - Quitar Email confianza", true);
    c.spamNoSpamSiDesdeNombreConfianza = b(Seccion::spam, "Spam - No Spam si Desde Nombre Confianza", true);
    c.spamNoSpamSiIPConfianza = b(Seccion::spam, "Spam - No Spam si IP Confianza", true);
    c.confianzaQuitarAsunto = b(Seccion::spam, "Confianza - Quitar Asunto", false);
    c.confianzaQuitarIP = b(Seccion::spam, "Confianza - Quitar IP", true);
    c.confianzaQuitarNombre = b(Seccion::spam, "Confianza - Quitar Nombre", true);
    c.confianzaQuitarEmail = b(Seccion::spam, "Confianza - Quitar Email", true);
    c.spamMinCaracteresAsunto = i(Seccion::spam, "Spam - Nº caracteres mínimo para añadir asunto a Spam", 6);
    c.activarReglaAutomatica = b(Seccion::spam, "Activar regla automática", true);
    c.spamSiAsuntoRemitenteBlanco = b(Seccion::spam, "Spam si asunto y remitente en blanco", false);

    c.papeleraGuardarCopia = b(Seccion::papelera, "Guardar copia", true);
    c.papeleraDias = i(Seccion::papelera, "Días", 30);
    c.puntuacionActiva = b(Seccion::puntuacion, "Activar puntuación", true);
    const auto porcentaje = [&](const char* k, double d) { return leerPorcentaje(t(Seccion::puntuacion, k, {}), d); };
    c.puntuacionUmbralDudoso = porcentaje("Umbral dudoso", 20);
    c.puntuacionUmbralSpam = porcentaje("Umbral spam", 99.7);
    c.puntuacionUmbralEliminar = porcentaje("Umbral eliminar", 100);
    c.puntuacionMinimoSpam = i(Seccion::puntuacion, "Mínimo aprendidos spam", 200);
    c.puntuacionMinimoCorrectos = i(Seccion::puntuacion, "Mínimo aprendidos correctos", 200);

    c.visualizarMostrarAdjuntos = b(Seccion::visualizarEmail, "Mostrar adjuntos", false);
    c.visualizarDescargarAdjuntos = b(Seccion::visualizarEmail, "Descargar adjuntos", false);
    c.ubicacionAdjuntos = t(Seccion::visualizarEmail, "Ubicación adjuntos", Rutas::carpeta() + QStringLiteral("Adjuntos"));

    c.historicoGuardarNoSpam = b(Seccion::historico, "Guardar - No Spam", false);
    c.historicoGuardarSpam = b(Seccion::historico, "Guardar - Spam", false);
    c.historicoGuardarConfianza = b(Seccion::historico, "Guardar - Confianza", false);

    c.tipoBDParadox = b(Seccion::baseDatos, "Tipo BD Paradox", true);
    c.tipoBDMySQL = b(Seccion::baseDatos, "Tipo BD MySQL", false);
    c.bdNombre = t(Seccion::baseDatos, "Tipo BD MySQL - Nombre BD", {});
    c.bdServidor = t(Seccion::baseDatos, "Tipo BD MySQL - Servidor", {});
    c.bdPedirUsuario = b(Seccion::baseDatos, "Tipo BD MySQL - Pedir usuario al inicio", false);
    c.bdProtocolo = t(Seccion::baseDatos, "Tipo BD MySQL - Protocolo", QStringLiteral("mysql-4.1"));
    c.bdPuerto = t(Seccion::baseDatos, "Tipo BD MySQL - Puerto", QStringLiteral("3306"));
    c.bdUsuario = t(Seccion::baseDatos, "Tipo BD MySQL - Usuario", {});
    c.bdContrasena = descifrarContrasena(t(Seccion::baseDatos, "Tipo BD MySQL - Contraseña", {}), claveCifrado);

    configuracion = c;
}

double leerPorcentaje(const QString& texto, double defecto)
{
    bool ok = false;
    const double v = QString(texto).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok && v >= 0 && v <= 100 ? v : defecto;
}

int intervaloTemporizador(int minutos)
{
    const qint64 milisegundos = static_cast<qint64>(minutos) * 60000;
    return static_cast<int>(std::clamp<qint64>(milisegundos, 0, std::numeric_limits<int>::max()));
}

namespace {

// A small generator of our own (xorshift32), seeded afresh on every call so the
// output depends only on the text and the key.
class Generador {
public:
    explicit Generador(int clave) : estado_(static_cast<quint32>(clave) * 2654435761u ^ 0x9E3779B9u)
    {
        if (estado_ == 0)
            estado_ = 0x6A09E667u;
    }
    quint8 siguiente()
    {
        estado_ ^= estado_ << 13;
        estado_ ^= estado_ >> 17;
        estado_ ^= estado_ << 5;
        return static_cast<quint8>(estado_ >> 24);
    }

private:
    quint32 estado_;
};

QByteArray mezclar(QByteArray bytes, int clave)
{
    Generador g(clave);
    for (char& b : bytes)
        b = static_cast<char>(static_cast<quint8>(b) ^ g.siguiente());
    return bytes;
}

bool esHexadecimal(const QString& s)
{
    if (s.size() % 2 != 0)
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

} // namespace

QString cifrarContrasena(const QString& texto, int clave)
{
    return QString::fromLatin1(mezclar(texto.toUtf8(), clave).toHex().toUpper());
}

QString descifrarContrasena(const QString& cifrado, int clave)
{
    if (!esHexadecimal(cifrado))
        return cifrado;
    // Clear text typed by hand can look hexadecimal ("123456"); what it unscrambles to is
    // then no text at all, and the value is meant as it stands.
    const QByteArray bytes = mezclar(QByteArray::fromHex(cifrado.toLatin1()), clave);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = utf8.decode(bytes);
    if (utf8.hasError() || texto.toUtf8() != bytes || bytes.contains('\0'))
        return cifrado;
    return texto;
}
