#pragma once
// @short A row of recibidos found again on its server, in a session of its own, as the message it was when judged.

#include "check/IdentidadMensaje.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class SesionCorreo;

// What a row says of its message and of the account it came from.
struct MensajeDeFila {
    QString servidor;
    QString usuario;
    QString contrasena; // from the account's row in cuentas
    qint64 numero = 0;  // its number when judged
    QString id;         // its identifier as recibidos keeps it
    qint64 tamano = -1;
    std::optional<IdentidadMensaje> identidad;
};
MensajeDeFila mensajeDeFila(const QVariantMap& recibido);

// Where the message is in the open session, and who it is there.
struct MensajeHallado {
    qint64 numero = 0;
    qint64 tamano = -1;
    QString uidl;
    QString huella;
};

// Opens a session to the row's account (the previous one ended first). Empty when it is
// open; otherwise why not, in words for the user.
QString abrirSesionDeFila(SesionCorreo& sesion, const MensajeDeFila& fila);

// Finds the message in the open session: by the UIDL it had when the server offers UIDL,
// else by its header digest, else (rows kept without an identity) by identifier and size,
// which must then be unique in the mailbox. The header now on the server must be the one
// judged. Raises ErrorMensajeNoHallado, in words for the user, when it is not there, has
// changed or cannot be told apart; a failing session raises its own error.
MensajeHallado buscarMensaje(SesionCorreo& sesion, const MensajeDeFila& fila);
