#pragma once
// @short Every setting said once: its section and key, kind, defaults, field of the record and of the dialog, and the control that edits it.

#include "core/Configuracion.h"
#include "core/FicheroIni.h"

#include <QString>

#include <optional>
#include <variant>
#include <vector>

// The fields that accepting the configuration dialog can send the user back to.
enum class CampoConfiguracion {
    Contrasena,
    Minutos,
    Puerto,
    SpamNumCaracteres,
    PapeleraDias,
    UmbralDudoso,
    UmbralSpam,
    MinimoSpam,
    MinimoCorrectos
};

// Every value of the configuration dialog as its controls hold it. Whole numbers and
// percentages stay text until they are checked: the user may have typed anything.
// Built with the dialog's defaults; a computed default (the attachment folder) stays empty.
struct ValoresConfiguracion {
    ValoresConfiguracion();

    // Base de datos
    bool tipoBDMySQL{};
    QString bdServidor;
    QString bdNombre;
    QString bdUsuario;
    QString bdContrasena;
    // The repeated password: never stored, only compared.
    QString bdContrasena2;
    bool bdPedirUsuario{};
    QString bdProtocolo;
    QString bdPuerto;
    // Histórico de emails
    bool historicoGuardarNoSpam{};
    bool historicoGuardarSpam{};
    bool historicoGuardarConfianza{};
    // Spam
    bool comprobarSpamActivo{};
    bool anadirAsuntoSiSpam{};
    bool anadirDesdeSiSpam{};
    bool anadirIPSiSpam{};
    bool anadirAdjuntoSiSpam{};
    bool anadirDesdeNombreSiSpam{};
    bool activarReglaAutomatica{};
    bool eliminarSpam{};
    bool spamQuitarEmailConfianza{};
    bool spamNoSpamSiDesdeNombreConfianza{};
    bool spamNoSpamSiIPConfianza{};
    bool confianzaQuitarIP{};
    bool confianzaQuitarAsunto{};
    bool confianzaQuitarNombre{};
    bool confianzaQuitarEmail{};
    QString spamMinCaracteresAsunto;
    bool spamSiAsuntoRemitenteBlanco{};
    // Papelera
    bool papeleraGuardarCopia{};
    QString papeleraDias;
    // Puntuación (thresholds in percent)
    bool puntuacionActiva{};
    QString puntuacionUmbralDudoso;
    QString puntuacionUmbralSpam;
    bool puntuacionEliminar{};
    QString puntuacionMinimoSpam;
    QString puntuacionMinimoCorrectos;
    // Opciones generales
    bool descargarAdjuntos{};
    bool descargarContenido{};
    bool exigirTLS{};
    QString certificadosConfianza;
    bool visualizarMostrarAdjuntos{};
    bool visualizarDescargarAdjuntos{};
    QString ubicacionAdjuntos;
    bool logErroresImportante{};
    bool logErroresNoImportante{};
    bool logInfoImportante{};
    bool logInfoNoImportante{};
    // Programación
    QString intervaloMinutos;
    bool sonido{};
    bool visualizarAviso{};
    bool comprobarAlInicio{};
    bool minimizado{};
    // Proxy
    QString proxyServidor;
    QString puerto;
    bool autenticacion{};
    QString usuarioServidor;
    QString contrasenaServidor;

    bool operator==(const ValoresConfiguracion&) const = default;
};

// How a value is kept in the file, the record and the dialog.
enum class TipoAjuste {
    Booleano,   // "1"/"0"; record bool; dialog bool
    Entero,     // decimal text; record int; dialog text, checked on accepting
    Porcentaje, // "99.7" (read also "99,7"), 0 to 100; record double; dialog text
    Cadena,     // as typed; record and dialog text
    Contrasena, // scrambled in the file; record and dialog hold the plain text
};

struct Ajuste {
    QString seccion;
    QString clave;
    TipoAjuste tipo = TipoAjuste::Cadena;
    std::variant<bool TConfiguracion::*, int TConfiguracion::*, double TConfiguracion::*, QString TConfiguracion::*> registro;
    // The record's default: bool, int, double or QString after the kind.
    std::variant<bool, int, double, QString> defecto;
    // The dialog's field; none for a setting the dialog neither shows nor writes.
    std::variant<std::monostate, bool ValoresConfiguracion::*, QString ValoresConfiguracion::*> dialogo;
    // objectName of the dialog's control (empty without one).
    QString control;

    // Special cases, each named.
    // The dialog's own default when it differs from the record's.
    std::optional<std::variant<bool, int, double, QString>> defectoDialogo;
    // A default worked out at each read (a folder beside the executable).
    QString (*defectoCalculado)() = nullptr;
    // Whole numbers: an empty text is taken as 0 instead of refused.
    bool vacioEsCero = false;
    // Where accepting sends the user back when the value is refused (a whole number
    // that is no number, thresholds out of order, passwords that differ).
    std::optional<CampoConfiguracion> campo;
    // The control's text is taken without surrounding blanks.
    bool recortado = false;
    // Written by the dialog only when this holds for the values being accepted.
    bool (*seEscribe)(const ValoresConfiguracion&) = nullptr;

    Ajuste conDefectoDialogo(std::variant<bool, int, double, QString> d) &&;
    Ajuste conDefectoCalculado(QString (*f)()) &&;
    Ajuste conVacioComoCero() &&;
    Ajuste conCampo(CampoConfiguracion c) &&;
    Ajuste conRecorte() &&;
    Ajuste escritoSi(bool (*f)(const ValoresConfiguracion&)) &&;
};

// The settings of the record, in the order the dialog writes them (a new file gets its
// sections and keys in this order).
const std::vector<Ajuste>& ajustes();

// Every field of the record from one read of the file, with the record's defaults.
void leerRegistro(const DocumentoIni& documento, TConfiguracion& registro);
// Every field of the dialog from one read of the file, with the dialog's defaults.
void leerDialogo(const DocumentoIni& documento, ValoresConfiguracion& valores);
// The text the file holds for a dialog value; nothing when this setting is not the
// dialog's to write. Whole numbers must have been checked (convertirEntero) first.
std::optional<QString> textoParaFichero(const Ajuste& ajuste, const ValoresConfiguracion& valores);

// Keys outside the record, each read and written by one module of its own.
namespace Clave {
// The login dialog's memory.
inline const ClaveIni recordarUsuario{Seccion::conexion, QStringLiteral("Recordar usuario")};
inline const ClaveIni usuarioRecordado{Seccion::conexion, QStringLiteral("Usuario")};
// Scrambled like the other passwords.
inline const ClaveIni contrasenaRecordada{Seccion::conexion, QStringLiteral("Contraseña")};
// This workstation among those sharing a database.
inline const ClaveIni identificadorEquipo{Seccion::equipo, QStringLiteral("Identificador")};
// The main window's place and its grid's columns, as Qt saves them (base64).
inline const ClaveIni geometriaVentana{Seccion::ventanaPrincipal, QStringLiteral("Geometría")};
inline const ClaveIni columnasVentana{Seccion::ventanaPrincipal, QStringLiteral("Columnas")};
}
