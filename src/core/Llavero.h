#pragma once
// @short Secrets kept in the desktop's keyring (Secret Service), never in the database or the settings file.

#include "core/Errores.h"

#include <QString>

#include <functional>
#include <optional>

// The keyring refused or failed.
VELMORAN_ERROR(ErrorLlavero, ErrorVelmoran)
// No keyring runs here (a server without a desktop session): the caller may fall back.
VELMORAN_ERROR(ErrorSinLlavero, ErrorLlavero)
// The keyring is locked and could not be opened here (no one to type its password): what
// it keeps cannot be read, which is not the same as nothing kept.
VELMORAN_ERROR(ErrorLlaveroBloqueado, ErrorLlavero)

namespace llavero {

// The service every secret of the program is filed under.
inline const QString servicio = QStringLiteral("Velmoran");
// How long a keyring may take to answer (it may be starting, or asking the user to unlock it).
inline constexpr int tiempoEspera = 30000;

inline const QString textoBloqueado = QStringLiteral("el llavero del escritorio está bloqueado");

// While a job waits, atencion (when given) runs every few tens of milliseconds; false from
// it ends the wait at once with ErrorCancelado.
using Atencion = std::function<bool()>;

// The secret stored under clave; nothing when none is. Raises ErrorSinLlavero,
// ErrorLlaveroBloqueado, ErrorLlavero, ErrorCancelado.
std::optional<QString> leer(const QString& clave, const Atencion& atencion = {});
// Stores (or replaces) the secret under clave. Raises like leer.
void guardar(const QString& clave, const QString& secreto, const Atencion& atencion = {});
// Removes the secret under clave; one that is not there is no failure. Raises like leer.
void borrar(const QString& clave, const Atencion& atencion = {});

} // namespace llavero
