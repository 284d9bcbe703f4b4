#pragma once
// @short The event log: one procedure writes, four settings decide what is wanted.

#include "core/Configuracion.h"

#include <QDateTime>
#include <QString>

inline const QString tipoSucesoError = QStringLiteral("Error");
inline const QString tipoSucesoInformacion = QStringLiteral("Información");

// Writes one row of `log` (the text cut to 255 characters). Never raises: it reports
// failures, often from inside a handler of another; a row it cannot write goes to stderr
// and to the window's status instead.
void insertarSuceso(const QString& tipo, const QString& texto, const QDateTime& fecha) noexcept;

// The four classes of message. Each builds its text only when its setting lets it
// through, and stamps it with the time it was built.
template <typename Texto> void sucesoErrorImportante(Texto&& texto)
{
    if (configuracion.logErroresImportante)
        insertarSuceso(tipoSucesoError, texto(), QDateTime::currentDateTime());
}
template <typename Texto> void sucesoErrorNoImportante(Texto&& texto)
{
    if (configuracion.logErroresNoImportante)
        insertarSuceso(tipoSucesoError, texto(), QDateTime::currentDateTime());
}
template <typename Texto> void sucesoInfoImportante(Texto&& texto)
{
    if (configuracion.logInfoImportante)
        insertarSuceso(tipoSucesoInformacion, texto(), QDateTime::currentDateTime());
}
template <typename Texto> void sucesoInfoNoImportante(Texto&& texto)
{
    if (configuracion.logInfoNoImportante)
        insertarSuceso(tipoSucesoInformacion, texto(), QDateTime::currentDateTime());
}
