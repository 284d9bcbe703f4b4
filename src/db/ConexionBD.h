#pragma once
// @short Opening the database named by the settings, and saying which one is in use.

#include "db/Dialecto.h"

#include <QString>

// (Re)opens the connection of the data module md with the settings record; may
// show the login dialog. Raises what the database refuses, and ErrorBaseDatos when the
// settings name no server (textoConfigurarBD) or the login is cancelled.
void conectarBD();
inline const QString textoConfigurarBD = QStringLiteral("Debe configurar el tipo de base de datos al que se conectará.");
inline const QString textoInicioSesionCancelado = QStringLiteral("Inicio de sesión cancelado: no se conecta con la base de datos");

// The Qt driver and the server kind that a protocol name of the settings selects.
struct ProtocoloBD {
    QString controlador;
    MotorBD motor;
};
// Raises ErrorBaseDatos for a name it does not know.
ProtocoloBD protocoloBD(const QString& nombre);

// "protocol@host@user", the text of the main window's second status panel.
QString descripcionBD(const QString& protocolo, const QString& servidor, const QString& usuario);


// What the login dialog shows when it opens: the remembered user and password, if any.
struct InicioSesionRecordado {
    bool recordar = false;
    QString usuario;
    QString contrasena;
};
InicioSesionRecordado leerInicioSesionRecordado();
// The login dialog accepted: the settings record takes the user and password, and the
// settings file remembers them (password scrambled) when asked to.
void aceptarInicioSesion(const QString& usuario, const QString& contrasena, bool recordar);
// The login dialog cancelled: the user and password stay as they were, and no connection
// is tried with them.
void cancelarInicioSesion();
// Shows the login dialog for nombreBD; false when it was cancelled. Accepting it (or closing
// it with its window's button) leaves the user and password to use in the settings record.
bool pedirInicioSesionBD(const QString& nombreBD);
