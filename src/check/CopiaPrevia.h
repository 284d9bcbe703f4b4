#pragma once
// @short The copy in the Papelera that must exist before a message is deleted on its server.

#include "check/Papelera.h"

class SesionCorreo;
struct CapturaSpam;
struct TCuentaCorreo;
struct TDatosEmail;
struct TVeredicto;

// Just before DELE of message `numero` of the open session: with "Guardar copia" on, the
// message is kept in the Papelera. The bytes kept must be the message that was judged:
// those the session already holds when they are this number's, otherwise retrieved now;
// either way their header must give origen.huella and their size must be `tamano`, the
// size LIST gave. True when the deletion may go on. False when the copy could not be made
// or the bytes were another message's: the reason has been logged (logErroresImportante)
// and is in `motivo`; the message must stay on the server.
bool guardarAntesDeEliminar(SesionCorreo& sesion, qint64 numero, qint64 tamano, const OrigenCopia& origen,
    QString* motivo = nullptr);

// What the copy of a message a check deletes carries: the account, the message's
// identifier, the verdict's label and the criterion that caught it.
OrigenCopia origenCopia(
    const TCuentaCorreo& cuenta, const TDatosEmail& datos, const TVeredicto& veredicto, const CapturaSpam& captura);
// The same for a row of recibidos (the grid's "Eliminar"); the criterion is the last one
// recorded against the row's identifier, when the row is spam.
OrigenCopia origenCopia(const QVariantMap& recibido);

