#pragma once
// @short Secrets kept in the desktop's keyring (Secret Service), never in the database or the settings file.

#include "core/Errores.h"

#include <QString>

#include <optional>

// The keyring refused or failed.
VELMORAN_ERROR(ErrorLlavero, ErrorVelmoran)
// No keyring runs here (a server without a desktop session): the caller may fall back.
VELMORAN_ERROR(ErrorSinLlavero, ErrorLlavero)

namespace llavero {

// The service every secret of the program is filed under.
inline const QString servicio = QStringLiteral("Velmoran");
// How long a keyring may take to answer (it may be starting, or asking the user to unlock it).
inline constexpr int tiempoEspera = 30000;

// The secret stored under clave; nothing when none is. Raises ErrorSinLlavero, ErrorLlavero.
std::optional<QString> leer(const QString& clave);
// Stores (or replaces) the secret under clave. Raises ErrorSinLlavero, ErrorLlavero.
void guardar(const QString& clave, const QString& secreto);
// Removes the secret under clave; one that is not there is no failure. Raises like guardar.
void borrar(const QString& clave);

} // namespace llavero
