#pragma once
// @short The statements of the spam filter and its criteria and trust lists.

#include "db/Sentencia.h"

// Entries marked "N" in ACTIVO take no part in a verdict, so the look-ups of the
// evaluation skip them; a missing flag counts as active.
namespace SentenciaSpam {

// Criteria and trust-list maintenance.
extern const Sentencia eliminarCriterio;
extern const Sentencia existeCriterio;
extern const Sentencia eliminarCriteriosDato;
extern const Sentencia eliminarConfianza;
extern const Sentencia contarConfianzaEmail;
extern const Sentencia contarConfianzaNombre;
extern const Sentencia contarConfianzaIP;
extern const Sentencia actualizarIPConfianza;
extern const Sentencia existeAsuntoConfianza;
// The insertions leave out what the table's unique key already holds (0 rows): a peer
// may have added it since the look-up.
extern const Sentencia insertarCriterio;
extern const Sentencia insertarAsuntoConfianza;

// Evaluation.
extern const Sentencia confianzaEmail;
extern const Sentencia confianzaAsunto;
extern const Sentencia confianzaIP;
extern const Sentencia criteriosExactos;
// Every non-exact criterion of a kind is read for each test: only what the search needs.
extern const Sentencia criteriosNoExactos;
// The criterion that caught, as it is stored, for the rule application record.
extern const Sentencia actualizarUltimoUso;
// One row per message and criterion: a later catch only moves its date on.
extern const Sentencia registrarAplicacion;

} // namespace SentenciaSpam
