#pragma once
// @short The settings record, its loader and the scrambling of the passwords kept in the settings file.

#include <QString>

struct TConfiguracion {
    // Programación
    int intervaloMinutos = 20;
    bool sonido = false;
    bool comprobarAlInicio = false;
    bool minimizado = false;
    bool visualizarAviso = false;
    // Opciones generales
    int puerto = 110;
    // A PEM file of authorities trusted besides the system's (a mail server with its own).
    QString certificadosConfianza;
    bool descargarAdjuntos = false;
    bool descargarContenido = false;
    // Refuse to send a password over a connection without TLS.
    bool exigirTLS = false;
    // Proxy
    QString proxyServidor;
    bool autenticacion = false;
    QString usuarioServidor;
    QString contrasenaServidor;
    // Guardar log
    bool logErroresImportante = true;
    bool logErroresNoImportante = false;
    bool logInfoImportante = true;
    bool logInfoNoImportante = false;
    // Spam
    bool comprobarSpamActivo = true;
    bool eliminarSpam = false;
    bool anadirAsuntoSiSpam = false;
    bool anadirDesdeSiSpam = false;
    bool anadirIPSiSpam = false;
    bool anadirAdjuntoSiSpam = false;
    bool anadirDesdeNombreSiSpam = false;
    bool spamQuitarEmailConfianza = true;
    bool spamNoSpamSiDesdeNombreConfianza = true;
    bool spamNoSpamSiIPConfianza = true;
    bool confianzaQuitarAsunto = false;
    bool confianzaQuitarIP = true;
    bool confianzaQuitarNombre = true;
    bool confianzaQuitarEmail = true;
    int spamMinCaracteresAsunto = 6;
    bool activarReglaAutomatica = true;
    bool spamSiAsuntoRemitenteBlanco = false;
    // Papelera: a copy of every message before it is deleted on the server, kept this
    // many days (0 keeps them for ever).
    bool papeleraGuardarCopia = true;
    int papeleraDias = 30;
    // Puntuación: the learned score. Thresholds are percentages; the score decides
    // nothing until it has learnt the minimum of each kind.
    bool puntuacionActiva = true;
    double puntuacionUmbralDudoso = 20;
    double puntuacionUmbralSpam = 99.7;
    double puntuacionUmbralEliminar = 100;
    int puntuacionMinimoSpam = 200;
    int puntuacionMinimoCorrectos = 200;
    // Visualizar email
    bool visualizarMostrarAdjuntos = false;
    bool visualizarDescargarAdjuntos = false;
    QString ubicacionAdjuntos;
    // Histórico de emails
    bool historicoGuardarNoSpam = false;
    bool historicoGuardarSpam = false;
    bool historicoGuardarConfianza = false;
    // Base de datos
    bool tipoBDParadox = true;
    bool tipoBDMySQL = false;
    QString bdNombre;
    QString bdServidor;
    bool bdPedirUsuario = false;
    QString bdProtocolo = QStringLiteral("mysql-4.1");
    QString bdPuerto = QStringLiteral("3306");
    QString bdUsuario;
    QString bdContrasena;
};

// The one record of the process.
extern TConfiguracion configuracion;

// Section names of the settings file.
namespace Seccion {
inline const QString programacion = QStringLiteral("Programación");
inline const QString opcionesGenerales = QStringLiteral("Opciones generales");
inline const QString proxy = QStringLiteral("Proxy");
inline const QString guardarLog = QStringLiteral("Guardar log");
inline const QString spam = QStringLiteral("Spam");
inline const QString puntuacion = QStringLiteral("Puntuación");
inline const QString visualizarEmail = QStringLiteral("Visualizar email");
inline const QString historico = QStringLiteral("Histórico de emails");
inline const QString baseDatos = QStringLiteral("Base de datos");
inline const QString conexion = QStringLiteral("Conexión");
inline const QString papelera = QStringLiteral("Papelera");
}

// Milliseconds of the automatic-check timer for an interval in minutes. The timer takes
// an int: a longer interval is clamped to the largest it takes instead of wrapping
// round to a short one; a negative one gives 0 (no automatic check).
int intervaloTemporizador(int minutos);

// A percentage written "99.7" or "99,7", from 0 to 100; otherwise the default.
double leerPorcentaje(const QString& texto, double defecto);

// Reads every field from the settings file with its default; never raises on missing values.
void cargarConfiguracion();

// The key every caller scrambles with. It guards nothing secret: the settings file
// and the embedded database are readable by their owner only.
inline constexpr int claveCifrado = 48271;

// Scrambles a text: its UTF-8 bytes XOR a generator seeded with the key, as hexadecimal text.
QString cifrarContrasena(const QString& texto, int clave);
// The reverse of cifrarContrasena. A value that is not such hexadecimal text was
// written by hand and is returned as it stands.
QString descifrarContrasena(const QString& cifrado, int clave);
