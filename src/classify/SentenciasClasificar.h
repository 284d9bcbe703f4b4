#pragma once
// @short The statements of the grid's classification actions.

#include "db/Sentencia.h"

namespace SentenciaClasificar {

// The trusted addresses equal to :pEmail by the database's comparison (any case).
extern const Sentencia buscarConfianzaEmail;
extern const Sentencia actualizarConfianza;
extern const Sentencia marcarEliminado;

} // namespace SentenciaClasificar
