#pragma once
// @short The settings record, its loader and the scrambling of the passwords kept in the settings file.

#include <QString>

// Defaults and keys of every field are in the table of core/Ajustes.h.
struct TConfiguracion {
    // Every field with its default (a computed default stays empty until loaded).
    TConfiguracion();

    // Programación
    int intervaloMinutos{};
    bool sonido{};
    bool comprobarAlInicio{};
    bool minimizado{};
    bool visualizarAviso{};
    // Opciones generales
    int puerto{};
    // A PEM file of authorities trusted besides the system's (a mail server with its own).
    QString certificadosConfianza;
    bool descargarAdjuntos{};
    bool descargarContenido{};
    // Refuse to send a password over a connection without TLS.
    bool exigirTLS{};
    // Proxy
    QString proxyServidor;
    bool autenticacion{};
    QString usuarioServidor;
    QString contrasenaServidor;
    // Guardar log
    bool logErroresImportante{};
    bool logErroresNoImportante{};
    bool logInfoImportante{};
    bool logInfoNoImportante{};
    // Spam
    bool comprobarSpamActivo{};
    bool eliminarSpam{};
    bool anadirAsuntoSiSpam{};
    bool anadirDesdeSiSpam{};
    bool anadirIPSiSpam{};
    bool anadirAdjuntoSiSpam{};
    bool anadirDesdeNombreSiSpam{};
    bool spamQuitarEmailConfianza{};
    bool spamNoSpamSiDesdeNombreConfianza{};
    bool spamNoSpamSiIPConfianza{};
    bool confianzaQuitarAsunto{};
    bool confianzaQuitarIP{};
    bool confianzaQuitarNombre{};
    bool confianzaQuitarEmail{};
    int spamMinCaracteresAsunto{};
    bool activarReglaAutomatica{};
    bool spamSiAsuntoRemitenteBlanco{};
    // Papelera: a copy of every message before it is deleted on the server, kept this
    // many days (0 keeps them for ever).
    bool papeleraGuardarCopia{};
    int papeleraDias{};
    // Puntuación: the learned score. Thresholds are percentages; the score decides
    // nothing until it has learnt the minimum of each kind.
    bool puntuacionActiva{};
    double puntuacionUmbralDudoso{};
    double puntuacionUmbralSpam{};
    bool puntuacionEliminar{};
    int puntuacionMinimoSpam{};
    int puntuacionMinimoCorrectos{};
    // Visualizar email
    bool visualizarMostrarAdjuntos{};
    bool visualizarDescargarAdjuntos{};
    QString ubicacionAdjuntos;
    // Histórico de emails
    bool historicoGuardarNoSpam{};
    bool historicoGuardarSpam{};
    bool historicoGuardarConfianza{};
    // Base de datos
    bool tipoBDParadox{};
    bool tipoBDMySQL{};
    QString bdNombre;
    QString bdServidor;
    bool bdPedirUsuario{};
    QString bdProtocolo;
    QString bdPuerto;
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
inline const QString equipo = QStringLiteral("Equipo");
inline const QString ventanaPrincipal = QStringLiteral("Ventana principal");
// One key per other window that keeps its size, named after the window ("width x height").
inline const QString ventanas = QStringLiteral("Ventanas");
// One key per POP3 server that has offered STLS, named after the server.
inline const QString servidoresTLS = QStringLiteral("Servidores con TLS");
// One key per account ("user@host:port") whose password this workstation keeps in its keyring.
inline const QString contrasenasLlavero = QStringLiteral("Contraseñas en el llavero");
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
