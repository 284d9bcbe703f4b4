#pragma once
// @short What the "Papelera" window does with the copies of deleted messages, without the window.

#include "check/Papelera.h"
#include "view/VisorCorreo.h"

#include <optional>

// "Abrir": what the message viewer shows of the copy (attachments by name only).
// A copy that cannot be read is reported and gives nothing.
std::optional<ContenidoVisor> abrirCopia(const CopiaPapelera& copia);

// "Guardar como...": writes the message as the server held it (our headers left out) to
// ruta, replacing a file there. Failures are reported; true when the file is written.
bool guardarCopiaComo(const CopiaPapelera& copia, const QString& ruta);

// "Eliminar": after Yes to the question, the copy goes for good. True when it went.
bool eliminarCopia(const CopiaPapelera& copia);

// "Quitar criterio": after Yes, removes the spam criteria of the kind and value that
// caught the message. False when the copy names none or the user says No.
bool quitarCriterioCopia(const CopiaPapelera& copia);

// The criterion as the window shows it: "ASUNTO (EXACTA): oferta"; empty when none.
QString textoCriterio(const OrigenCopia& origen);
