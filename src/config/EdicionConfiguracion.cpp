#include "config/EdicionConfiguracion.h"

#include "core/Configuracion.h"
#include "core/Conversiones.h"
#include "core/Dialogos.h"
#include "core/Errores.h"
#include "core/FicheroIni.h"
#include "core/Rutas.h"

namespace {

QString clave(const char* texto)
{
    return QString::fromUtf8(texto);
}

bool leerB(const QString& seccion, const char* k, bool defecto)
{
    return leerINIBooleano(seccion, clave(k), defecto);
}

QString leerE(const QString& seccion, const char* k, int defecto)
{
    return QString::number(leerINIEntero(seccion, clave(k), defecto));
}

QString leerC(const QString& seccion, const char* k, const QString& defecto = {})
{
    return leerINICadena(seccion, clave(k), defecto);
}

void escribirB(const QString& seccion, const char* k, bool valor)
{
    escribirINIBooleano(seccion, clave(k), valor);
}

void escribirE(const QString& seccion, const char* k, int valor)
{
    escribirINIEntero(seccion, clave(k), valor);
}

void escribirC(const QString& seccion, const char* k, const QString& valor)
{
    escribirINICadena(seccion, clave(k), valor);
}

// The three whole numbers, checked before anything is written.
struct Enteros {
    int intervaloMinutos = 0;
    int puerto = 0;
    int spamMinCaracteresAsunto = 0;
    int papeleraDias = 0;
    int puntuacionMinimoSpam = 0;
    int puntuacionMinimoCorrectos = 0;
};

void escribirTodo(const ValoresConfiguracion& v, const Enteros& n)
{
    using namespace Seccion;
    escribirB(historico, "Guardar - No Spam", v.historicoGuardarNoSpam);
    escribirB(historico, "Guardar - Spam", v.historicoGuardarSpam);
    escribirB(historico, "Guardar - Confianza", v.historicoGuardarConfianza);

    escribirE(programacion, "Intervalo", n.intervaloMinutos);
    escribirB(programacion, "Sonido", v.sonido);
    escribirB(programacion, "Comprobar al inicio", v.comprobarAlInicio);
    escribirB(programacion, "Minimizado", v.minimizado);
    escribirB(programacion, "Visualizar", v.visualizarAviso);

    escribirC(proxy, "Proxy Servidor", v.proxyServidor);
    escribirB(proxy, "Autenticación", v.autenticacion);
    escribirC(proxy, "Usuario Servidor", v.usuarioServidor);
    escribirC(proxy, "Contraseña Servidor", cifrarContrasena(v.contrasenaServidor, claveCifrado));

    escribirE(opcionesGenerales, "Puerto", n.puerto);
    escribirB(opcionesGenerales, "Descargar adjuntos", v.descargarAdjuntos);
    escribirB(opcionesGenerales, "Descargar contenido", v.descargarContenido);
    escribirB(opcionesGenerales, "Exigir TLS", v.exigirTLS);
    escribirC(opcionesGenerales, "Certificados de confianza", v.certificadosConfianza);

    escribirB(guardarLog, "Errores importante", v.logErroresImportante);
    escribirB(guardarLog, "Errores no importante", v.logErroresNoImportante);
    escribirB(guardarLog, "Información importante", v.logInfoImportante);
    escribirB(guardarLog, "Información no importante", v.logInfoNoImportante);

    escribirB(spam, "Comprobar Spam", v.comprobarSpamActivo);
    escribirB(spam, "Eliminar Spam", v.eliminarSpam);
    escribirB(spam, "Añadir Asunto si Spam", v.anadirAsuntoSiSpam);
    escribirB(spam, "Añadir Desde si Spam", v.anadirDesdeSiSpam);
    escribirB(spam, "Añadir IP si Spam", v.anadirIPSiSpam);
    escribirB(spam, "Añadir Adjunto si Spam", v.anadirAdjuntoSiSpam);
    escribirB(spam, "Añadir Desde (nombre) si Spam", v.anadirDesdeNombreSiSpam);
    escribirB(spam, "Spam - Quitar Email confianza", v.spamQuitarEmailConfianza);
    escribirB(spam, "Spam - No Spam si Desde Nombre Confianza", v.spamNoSpamSiDesdeNombreConfianza);
    escribirB(spam, "Spam - No Spam si IP Confianza", v.spamNoSpamSiIPConfianza);
    escribirE(spam, "Spam - Nº caracteres mínimo para añadir asunto a Spam", n.spamMinCaracteresAsunto);
    escribirB(spam, "Confianza - Quitar Asunto", v.confianzaQuitarAsunto);
    escribirB(spam, "Confianza - Quitar IP", v.confianzaQuitarIP);
    escribirB(spam, "Confianza - Quitar Nombre", v.confianzaQuitarNombre);
    escribirB(spam, "Confianza - Quitar Email", v.confianzaQuitarEmail);
    escribirB(spam, "Activar regla automática", v.activarReglaAutomatica);
    escribirB(spam, "Spam si asunto y remitente en blanco", v.spamSiAsuntoRemitenteBlanco);

    escribirB(papelera, "Guardar copia", v.papeleraGuardarCopia);
    escribirE(papelera, "Días", n.papeleraDias);
    escribirB(puntuacion, "Activar puntuación", v.puntuacionActiva);
    escribirC(puntuacion, "Umbral dudoso", QString::number(leerPorcentaje(v.puntuacionUmbralDudoso, 0)));
    escribirC(puntuacion, "Umbral spam", QString::number(leerPorcentaje(v.puntuacionUmbralSpam, 0)));
    escribirC(puntuacion, "Umbral eliminar", QString::number(leerPorcentaje(v.puntuacionUmbralEliminar, 0)));
    escribirE(puntuacion, "Mínimo aprendidos spam", n.puntuacionMinimoSpam);
    escribirE(puntuacion, "Mínimo aprendidos correctos", n.puntuacionMinimoCorrectos);

    escribirB(visualizarEmail, "Mostrar adjuntos", v.visualizarMostrarAdjuntos);
    escribirB(visualizarEmail, "Descargar adjuntos", v.visualizarDescargarAdjuntos);
    escribirC(visualizarEmail, "Ubicación adjuntos", v.ubicacionAdjuntos);

    escribirB(baseDatos, "Tipo BD MySQL", v.tipoBDMySQL);
    escribirB(baseDatos, "Tipo BD MySQL - Pedir usuario al inicio", v.bdPedirUsuario);
    escribirC(baseDatos, "Tipo BD MySQL - Nombre BD", v.bdNombre);
    escribirC(baseDatos, "Tipo BD MySQL - Servidor", v.bdServidor);
    escribirC(baseDatos, "Tipo BD MySQL - Protocolo", v.bdProtocolo);
    escribirC(baseDatos, "Tipo BD MySQL - Puerto", v.bdPuerto);
    // Asked at every start: what is stored stays as it is.
    if (!v.bdPedirUsuario) {
        escribirC(baseDatos, "Tipo BD MySQL - Usuario", v.bdUsuario);
        escribirC(baseDatos, "Tipo BD MySQL - Contraseña", cifrarContrasena(v.bdContrasena, claveCifrado));
    }
}

} // namespace

ValoresConfiguracion leerValoresConfiguracion()
{
    using namespace Seccion;
    ValoresConfiguracion v;
    v.tipoBDMySQL = leerB(baseDatos, "Tipo BD MySQL", false);
    v.bdServidor = leerC(baseDatos, "Tipo BD MySQL - Servidor");
    v.bdNombre = leerC(baseDatos, "Tipo BD MySQL - Nombre BD");
    v.bdUsuario = leerC(baseDatos, "Tipo BD MySQL - Usuario");
    v.bdContrasena = descifrarContrasena(leerC(baseDatos, "Tipo BD MySQL - Contraseña"), claveCifrado);
    v.bdContrasena2 = v.bdContrasena;
    v.bdPedirUsuario = leerB(baseDatos, "Tipo BD MySQL - Pedir usuario al inicio", false);
    v.bdProtocolo = leerC(baseDatos, "Tipo BD MySQL - Protocolo", QStringLiteral("mysql-4.1"));
    v.bdPuerto = leerC(baseDatos, "Tipo BD MySQL - Puerto", QStringLiteral("3306"));

    v.historicoGuardarNoSpam = leerB(historico, "Guardar - No Spam", false);
    v.historicoGuardarSpam = leerB(historico, "Guardar - Spam", false);
    v.historicoGuardarConfianza = leerB(historico, "Guardar - Confianza", false);

    v.comprobarSpamActivo = leerB(spam, "Comprobar Spam", true);
    v.anadirAsuntoSiSpam = leerB(spam, "Añadir Asunto si Spam", false);
    v.anadirDesdeSiSpam = leerB(spam, "Añadir Desde si Spam", false);
    v.anadirIPSiSpam = leerB(spam, "Añadir IP si Spam", false);
    v.anadirAdjuntoSiSpam = leerB(spam, "Añadir Adjunto si Spam", false);
    v.anadirDesdeNombreSiSpam = leerB(spam, "Añadir Desde (nombre) si Spam", false);
    v.activarReglaAutomatica = leerB(spam, "Activar regla automática", true);
    v.eliminarSpam = leerB(spam, "Eliminar Spam", false);
    v.spamQuitarEmailConfianza = leerB(spam, "Spam - Quitar Email confianza", true);
    v.spamNoSpamSiDesdeNombreConfianza = leerB(spam, "Spam - No Spam si Desde Nombre Confianza", true);
    v.spamNoSpamSiIPConfianza = leerB(spam, "Spam - No Spam si IP Confianza", true);
    v.confianzaQuitarIP = leerB(spam, "Confianza - Quitar IP", true);
    v.confianzaQuitarAsunto = leerB(spam, "Confianza - Quitar Asunto", false);
    v.confianzaQuitarNombre = leerB(spam, "Confianza - Quitar Nombre", true);
    v.confianzaQuitarEmail = leerB(spam, "Confianza - Quitar Email", true);
    v.spamMinCaracteresAsunto = leerE(spam, "Spam - Nº caracteres mínimo para añadir asunto a Spam", 6);
    v.spamSiAsuntoRemitenteBlanco = leerB(spam, "Spam si asunto y remitente en blanco", false);
    v.papeleraGuardarCopia = leerB(papelera, "Guardar copia", true);
    v.papeleraDias = leerE(papelera, "Días", 30);
    v.puntuacionActiva = leerB(puntuacion, "Activar puntuación", true);
    v.puntuacionUmbralDudoso = QString::number(leerPorcentaje(leerC(puntuacion, "Umbral dudoso"), 20));
    v.puntuacionUmbralSpam = QString::number(leerPorcentaje(leerC(puntuacion, "Umbral spam"), 99.7));
    v.puntuacionUmbralEliminar = QString::number(leerPorcentaje(leerC(puntuacion, "Umbral eliminar"), 100));
    v.puntuacionMinimoSpam = leerE(puntuacion, "Mínimo aprendidos spam", 200);
    v.puntuacionMinimoCorrectos = leerE(puntuacion, "Mínimo aprendidos correctos", 200);

    v.descargarAdjuntos = leerB(opcionesGenerales, "Descargar adjuntos", false);
    v.descargarContenido = leerB(opcionesGenerales, "Descargar contenido", false);
    // The loader's default: what the dialog shows is what is in force.
    v.exigirTLS = leerB(opcionesGenerales, "Exigir TLS", false);
    v.certificadosConfianza = leerC(opcionesGenerales, "Certificados de confianza");
    v.visualizarMostrarAdjuntos = leerB(visualizarEmail, "Mostrar adjuntos", false);
    v.visualizarDescargarAdjuntos = leerB(visualizarEmail, "Descargar adjuntos", false);
    v.ubicacionAdjuntos = leerC(visualizarEmail, "Ubicación adjuntos", Rutas::carpeta() + QStringLiteral("Adjuntos"));
    v.logErroresImportante = leerB(guardarLog, "Errores importante", true);
    v.logErroresNoImportante = leerB(guardarLog, "Errores no importante", false);
    v.logInfoImportante = leerB(guardarLog, "Información importante", true);
    v.logInfoNoImportante = leerB(guardarLog, "Información no importante", false);

    v.intervaloMinutos = leerE(programacion, "Intervalo", 15);
    v.sonido = leerB(programacion, "Sonido", false);
    v.visualizarAviso = leerB(programacion, "Visualizar", false);
    v.comprobarAlInicio = leerB(programacion, "Comprobar al inicio", false);
    v.minimizado = leerB(programacion, "Minimizado", false);

    v.proxyServidor = leerC(proxy, "Proxy Servidor");
    v.puerto = leerE(opcionesGenerales, "Puerto", 110);
    v.autenticacion = leerB(proxy, "Autenticación", false);
    v.usuarioServidor = leerC(proxy, "Usuario Servidor");
    v.contrasenaServidor = descifrarContrasena(leerC(proxy, "Contraseña Servidor"), claveCifrado);
    return v;
}

QString avisoEliminarSpam(bool guardarCopia, const QString& dias)
{
    if (!guardarCopia)
        return QStringLiteral("Atención: si activa esta opción los emails calificados como SPAM serán eliminados "
                              "definitivamente, no podrá recuperarlos. Sólo podrá obtener el texto del email si activa la "
                              "opción \"Obtener contenido del email\"");
    bool ok = false;
    const int n = dias.trimmed().toInt(&ok);
    const QString plazo = ok && n <= 0 ? QStringLiteral("sin límite de tiempo")
        : ok && n == 1               ? QStringLiteral("durante 1 día")
        : ok                         ? QStringLiteral("durante %1 días").arg(n)
                                     : QStringLiteral("durante los días indicados");
    return QStringLiteral("Atención: si activa esta opción los emails calificados como SPAM serán eliminados del "
                          "servidor. Antes se guarda una copia de cada uno en la carpeta \"Papelera\", que se "
                          "conserva %1; desde allí podrá recuperarlos.")
        .arg(plazo);
}

bool aceptarConfiguracion(const ValoresConfiguracion& v, VentanaConfiguracion& ventana)
{
    if (v.bdContrasena != v.bdContrasena2) {
        ventana.senalarCampo(CampoConfiguracion::Contrasena);
        dialogos().informacion(QStringLiteral("Las contraseñas deben coincidir."));
        dialogos().informacion(avisoReinicio);
        return false;
    }

    // Every number is checked first, so a bad one leaves the file as it was.
    Enteros n;
    const struct {
        CampoConfiguracion campo;
        QString texto;
        int* destino;
    } enteros[] = {
        {CampoConfiguracion::Minutos, v.intervaloMinutos.isEmpty() ? QStringLiteral("0") : v.intervaloMinutos,
            &n.intervaloMinutos},
        {CampoConfiguracion::Puerto, v.puerto.isEmpty() ? QStringLiteral("0") : v.puerto, &n.puerto},
        {CampoConfiguracion::SpamNumCaracteres, v.spamMinCaracteresAsunto, &n.spamMinCaracteresAsunto},
        {CampoConfiguracion::PapeleraDias, v.papeleraDias.isEmpty() ? QStringLiteral("0") : v.papeleraDias, &n.papeleraDias},
        {CampoConfiguracion::MinimoSpam, v.puntuacionMinimoSpam, &n.puntuacionMinimoSpam},
        {CampoConfiguracion::MinimoCorrectos, v.puntuacionMinimoCorrectos, &n.puntuacionMinimoCorrectos},
    };
    for (const auto& e : enteros) {
        try {
            *e.destino = convertirEntero(e.texto);
        } catch (const ErrorConversion& error) {
            ventana.senalarCampo(e.campo);
            dialogos().error(error.mensaje());
            return false;
        }
    }

    // Deleting below the spam threshold, or an unsure band above it, makes no sense.
    const double dudoso = leerPorcentaje(v.puntuacionUmbralDudoso, -1);
    const double umbralSpam = leerPorcentaje(v.puntuacionUmbralSpam, -1);
    const double eliminar = leerPorcentaje(v.puntuacionUmbralEliminar, -1);
    if (dudoso < 0 || umbralSpam < 0 || eliminar < 0 || dudoso > umbralSpam || umbralSpam > eliminar) {
        ventana.senalarCampo(CampoConfiguracion::UmbralSpam);
        dialogos().error(errorUmbralesPuntuacion);
        return false;
    }
    if (n.puntuacionMinimoSpam < 0 || n.puntuacionMinimoCorrectos < 0) {
        ventana.senalarCampo(n.puntuacionMinimoSpam < 0 ? CampoConfiguracion::MinimoSpam : CampoConfiguracion::MinimoCorrectos);
        dialogos().error(errorMinimosPuntuacion);
        return false;
    }

    try {
        escribirTodo(v, n);
    } catch (const ErrorVelmoran& error) {
        dialogos().error(error.mensaje());
        return false;
    }
    cargarConfiguracion();
    ventana.cerrar();
    dialogos().informacion(avisoReinicio);
    return true;
}
