#pragma once
// @short The record maintenance of accounts, trusted addresses, POP3 servers and criteria: bulk switches and the data module's handlers.

#include "core/Errores.h"
#include "db/Sentencia.h"

#include <QString>

class ConjuntoDatos;
class ConjuntosDatos;

// A record refused before it is written: a value it could never work with.
VELMORAN_ERROR(ErrorValidacion, ErrorVelmoran)

namespace SentenciaMantenimiento {
extern const Sentencia desactivarCuentas;
extern const Sentencia activarCuentas;
extern const Sentencia desactivarConfianza;
extern const Sentencia activarConfianza;
extern const Sentencia desactivarServidores;
extern const Sentencia activarServidores;
extern const Sentencia desactivarCriterios;
extern const Sentencia activarCriterios;
extern const Sentencia insertarServidor;
}

// One bulk button: its question, its statement and the two halves of its result text.
struct BotonMasivo {
    QString pregunta;
    const Sentencia& sentencia;
    QString antes;
    QString despues;
};

namespace BotonesMasivos {
const BotonMasivo& desactivarCuentas();
const BotonMasivo& activarCuentas();
const BotonMasivo& desactivarConfianza();
const BotonMasivo& activarConfianza();
const BotonMasivo& desactivarServidores();
const BotonMasivo& activarServidores();
const BotonMasivo& desactivarCriterios();
const BotonMasivo& activarCriterios();
}

// Asks the button's question; on Yes runs its statement, reports the rows changed and
// refreshes the data set. Returns the rows changed, -1 when the answer was No. A failure
// is logged (when so set) and raised; the data set is then not refreshed.
int ejecutarBotonMasivo(const BotonMasivo& boton, ConjuntoDatos& conjunto);

// Asked when a record dialog closes with a record being edited or inserted.
inline const QString preguntaGuardarRegistro = QStringLiteral("¿Guardar los cambios del registro?");
// Whether a record dialog may close: with a record being edited or inserted it asks
// preguntaGuardarRegistro. Guardar posts it (a refusal is shown and keeps the dialog),
// Descartar drops it, Cancelar keeps the dialog open with the changes.
bool cerrarEdicionRegistro(ConjuntoDatos& conjunto);

// The data sets of the data module with the handlers of accounts, servers, trusted addresses and criteria installed.
ConjuntosDatos& conjuntosMantenimiento();

// A new account: not the default one, active.
void tCuentasAfterInsert(ConjuntoDatos& tCuentas);
// A new trusted address: added now, active.
void tConfianzaAfterInsert(ConjuntoDatos& tConfianza);
// A new criterion: added now, active, exact.
void tReglasAfterInsert(ConjuntoDatos& tReglas);
// A criterion is refused without a kind and an operator of their lists: the filter
// would never match it.
void tReglasBeforePost(ConjuntoDatos& tReglas);
inline const QString errorTipoCriterio =
    QStringLiteral("Elija el tipo del criterio de spam: ASUNTO, DESDE, DESDE NOMBRE, DETALLE o IP.");
inline const QString errorOperadorCriterio =
    QStringLiteral("Elija el operador del criterio de spam: EXACTA o NO EXACTA.");
// A new server: added now, not trusted.
void tServidoresAfterInsert(ConjuntoDatos& tServidores);
// A saved account whose server is not listed adds it to servidorespop.
void tCuentasAfterPost(ConjuntoDatos& tCuentas);
