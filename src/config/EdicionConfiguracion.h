#pragma once
// @short Editing the settings file: what the configuration dialog shows, and accepting it.

#include <QString>

// Every value of the configuration dialog as its controls hold it. The three whole
// numbers stay text until they are checked: the user may have typed anything.
struct ValoresConfiguracion {
    // Base de datos
    bool tipoBDMySQL = false;
    QString bdServidor;
    QString bdNombre;
    QString bdUsuario;
    QString bdContrasena;
    QString bdContrasena2;
    bool bdPedirUsuario = false;
    QString bdProtocolo = QStringLiteral("mysql-4.1");
    QString bdPuerto = QStringLiteral("3306");
    // Histórico de emails
    bool historicoGuardarNoSpam = false;
    bool historicoGuardarSpam = false;
    bool historicoGuardarConfianza = false;
    // Spam
    bool comprobarSpamActivo = true;
    bool anadirAsuntoSiSpam = false;
    bool anadirDesdeSiSpam = false;
    bool anadirIPSiSpam = false;
    bool anadirAdjuntoSiSpam = false;
    bool anadirDesdeNombreSiSpam = false;
    bool activarReglaAutomatica = true;
    bool eliminarSpam = false;
    bool spamQuitarEmailConfianza = true;
    bool spamNoSpamSiDesdeNombreConfianza = true;
    bool spamNoSpamSiIPConfianza = true;
    bool confianzaQuitarIP = true;
    bool confianzaQuitarAsunto = false;
    bool confianzaQuitarNombre = true;
    bool confianzaQuitarEmail = true;
    QString spamMinCaracteresAsunto = QStringLiteral("6");
    bool spamSiAsuntoRemitenteBlanco = false;
    // Papelera
    bool papeleraGuardarCopia = true;
    QString papeleraDias = QStringLiteral("30");
    // Puntuación (thresholds in percent)
    bool puntuacionActiva = true;
    QString puntuacionUmbralDudoso = QStringLiteral("20");
    QString puntuacionUmbralSpam = QStringLiteral("99.7");
    QString puntuacionUmbralEliminar = QStringLiteral("100");
    QString puntuacionMinimoSpam = QStringLiteral("200");
    QString puntuacionMinimoCorrectos = QStringLiteral("200");
    // Opciones generales
    bool descargarAdjuntos = false;
    bool descargarContenido = false;
    // Never send a password without TLS; off unless the user switches it on.
    bool exigirTLS = false;
    // A PEM file of authorities trusted besides the system's (a server's own authority).
    QString certificadosConfianza;
    bool visualizarMostrarAdjuntos = false;
    bool visualizarDescargarAdjuntos = false;
    QString ubicacionAdjuntos;
    bool logErroresImportante = true;
    bool logErroresNoImportante = false;
    bool logInfoImportante = true;
    bool logInfoNoImportante = false;
    // Programación
    QString intervaloMinutos = QStringLiteral("15");
    bool sonido = false;
    bool visualizarAviso = false;
    bool comprobarAlInicio = false;
    bool minimizado = false;
    // Proxy
    QString proxyServidor;
    QString puerto = QStringLiteral("110");
    bool autenticacion = false;
    QString usuarioServidor;
    QString contrasenaServidor;

    bool operator==(const ValoresConfiguracion&) const = default;
};

// The values of the settings file with the dialog's own defaults ("Intervalo" 15),
// passwords unscrambled; the second database password repeats the first.
ValoresConfiguracion leerValoresConfiguracion();

// The fields that accepting can send the user back to.
enum class CampoConfiguracion {
    Contrasena,
    Minutos,
    Puerto,
    SpamNumCaracteres,
    PapeleraDias,
    UmbralDudoso,
    UmbralSpam,
    UmbralEliminar,
    MinimoSpam,
    MinimoCorrectos
};

// What accepting needs of the window.
class VentanaConfiguracion {
public:
    virtual ~VentanaConfiguracion() = default;
    // Shows the field's page and puts the focus on it.
    virtual void senalarCampo(CampoConfiguracion campo) = 0;
    // Closes the dialog: the values are saved.
    virtual void cerrar() = 0;
};

// "&Aceptar": the two database passwords must match and the whole numbers must be whole
// numbers (empty "Intervalo" and "Puerto" count as 0), the score's thresholds percentages
// from 0 to 100 ("99.7" or "99,7") with unsure <= spam <= deletion, and its minimum counts not negative, before anything is
// written; then every key is written, the settings record is reloaded, the window
// closes and the restart notice is shown. A refusal is shown to the user and leaves
// the file as it was. Returns true when the values were saved.
bool aceptarConfiguracion(const ValoresConfiguracion& valores, VentanaConfiguracion& ventana);

// The warning under "Activar antispam": while copies are kept it says for how long.
QString avisoEliminarSpam(bool guardarCopia, const QString& dias);
inline const QString errorUmbralesPuntuacion = QStringLiteral(
    "Los umbrales de la puntuación son porcentajes de 0 a 100 que no bajan: dudoso, spam, eliminar.");
inline const QString errorMinimosPuntuacion =
    QStringLiteral("Los mínimos de mensajes aprendidos no pueden ser negativos.");

// The notice shown after accepting, and after a password mismatch.
inline const QString avisoReinicio =
    QStringLiteral("Si ha hecho cambios en el tipo de Base de Datos deberá reiniciar la aplicación.");
