#pragma once
// @short The shared procedures that keep the spam criteria and the two trust lists.

#include "db/Esquema.h"

#include <QDateTime>
#include <QString>

// Kinds of criterion; each names the message value it tests.
namespace TipoCriterio {
inline const QString ip = QStringLiteral("IP");
inline const QString desde = QStringLiteral("DESDE");
inline const QString asunto = QStringLiteral("ASUNTO");
inline const QString adjunto = QStringLiteral("ADJUNTO");
inline const QString desdeNombre = QStringLiteral("DESDE NOMBRE");
inline const QString detalle = QStringLiteral("DETALLE");
}

// How a criterion's DATO is compared with the message value.
namespace OperadorCriterio {
inline const QString exacta = QStringLiteral("EXACTA");     // the whole value, any letter case
inline const QString noExacta = QStringLiteral("NO EXACTA"); // anywhere inside the value
}

// Adds the criterion (dato, tipo) unless one with that value and kind exists, or with
// eliminar removes the criteria of that kind whose value differs from dato at most in
// the case of a to z. Failures are logged and the caller goes on. Returns the criteria
// added, or with eliminar removed (0 when it failed).
int agregarCriterioSpam(const QString& dato, const QString& tipo, bool exacta, bool eliminar, bool activo);

// Removes the criteria of that kind and value (an empty value removes the empty ones);
// returns how many.
int eliminarCriteriosSpam(const QString& dato, const QString& tipo);

// Deactivates the criterion with this ID (kept, not removed); true when a row changed.
bool desactivarCriterioSpam(qint64 id);

// Removes the trusted address; returns the records removed.
int eliminarConfianza(const QString& email);

// Whether a trusted address has this value in campo: "EMAIL", "NOMBRE" or "IP".
bool contarConfianza(const QString& dato, const QString& campo);

// Records a new sending IP for the trusted address, dating the change; an address
// whose IP is already this one, or has none, is left as it is. Failures are logged.
void actualizarIPConfianza(const QString& email, const QString& ip, const QDateTime& fecha);

// Adds the subject to the trusted subjects unless it is there already, brought by
// anyone. A failed insertion is logged and the caller goes on.
void agregarAsuntoConfianza(const QString& asunto, const QString& email, const QString& activo, const QDateTime& fecha);

// Every change of the criteria made here moves this on, so that what a check keeps of
// them is read again.
quint64 versionCriterios();
