#pragma once
// @short The mail session of the main window: the POP3 client, the message object and the reading of one message.

#include "check/ClientePOP3.h"
#include "check/MensajeCorreo.h"
#include "core/TDatosEmail.h"

#include <QString>
#include <QStringList>

// One per main window; shared in turn by the check, the message viewer and the grid's
// delete action. Works without a window: status texts go through interfazPrincipal().
class SesionCorreo {
public:
    ClientePOP3 IdPOP31;
    MensajeCorreo IdMessage1;

    // Ends the open session (making its deletions final) and logs in to servidor.
    // Reports a failure itself and always returns normally; IdPOP31.conectado() tells,
    // and motivoFallo says why in words for the user.
    void conectarServidor(const QString& servidor, const QString& usuario, const QString& contrasena);
    QString motivoFallo;

private:
    QString certificadosAnadidos_;

public:

    // Reads message numero of the open session into a record. emailCuenta only
    // names the account in error texts. Reports its failures; always returns a record.
    TDatosEmail leerMensaje(qint64 numero, const QString& emailCuenta);
};

// Why a session failed, in words for the user ("el servidor no responde").
QString motivoParaUsuario(const std::exception& e);

// The sending servers' addresses in the Received lines: every "(" or "[" group that
// begins with a digit, up to its closer (or the end of the line), joined with nothing between.
QString obtenerIPOrigen(const QStringList& cabeceras);

// The identifier of a message without Message-Id: number, date (dd/MM/yyyy), sender, subject, IP.
QString identificadorCompuesto(const TDatosEmail& datos);
