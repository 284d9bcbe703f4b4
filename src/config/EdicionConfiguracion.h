#pragma once
// @short Editing the settings file: what the configuration dialog shows, and accepting it.

#include "core/Ajustes.h"

#include <QString>

// The values of the settings file with the dialog's own defaults (an interval of 15
// minutes), passwords unscrambled; the second database password repeats the first.
ValoresConfiguracion leerValoresConfiguracion();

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
// numbers (an empty interval, proxy port or Papelera days counts as 0), the score's thresholds percentages
// from 0 to 100 ("99.7" or "99,7") with unsure <= spam <= deletion, and its minimum counts not negative, before anything is
// written; then every key is written in one write of the file, the settings record is
// reloaded, the window closes and, when the database connection changed, the restart notice is shown. A refusal is shown to the user and leaves
// the file as it was. Returns true when the values were saved.
bool aceptarConfiguracion(const ValoresConfiguracion& valores, VentanaConfiguracion& ventana);

// Whether the two differ in what the database connection is made with.
bool cambiaConexion(const ValoresConfiguracion& a, const ValoresConfiguracion& b);

// The warning under "Activar antispam": while copies are kept it says for how long.
QString avisoEliminarSpam(bool guardarCopia, const QString& dias);
inline const QString errorUmbralesPuntuacion = QStringLiteral(
    "Los umbrales de la puntuación son porcentajes de 0 a 100 que no bajan: dudoso, spam.");
inline const QString errorMinimosPuntuacion =
    QStringLiteral("Los mínimos de mensajes aprendidos no pueden ser negativos.");

// The notice shown after accepting, and after a password mismatch.
inline const QString avisoReinicio =
    QStringLiteral("Si ha hecho cambios en el tipo de Base de Datos deberá reiniciar la aplicación.");
