#pragma once
// @short Opening the database named by the settings, and saying which one is in use.

#include "db/Dialecto.h"

#include <QString>

// (Re)opens the connection of the data module md with the settings record; may
// show the login dialog. Raises what the database refuses.
void conectarBD();

// The Qt driver and the server kind that a protocol name of the settings selects.
struct ProtocoloBD {
    QString controlador;
    MotorBD motor;
};
// Raises ErrorBaseDatos for a name it does not know.
ProtocoloBD protocoloBD(const QString& nombre);

// "protocol@host@user", the text of the main window's second status panel.
QString descripcionBD(const QString& protocolo, const QString& servidor, const QString& usuario);

// User and password that the cancelled login dialog leaves behind.
inline const QString usuarioCancelado = QStringLiteral("___");
inline const QString contrasenaCancelada = QStringLiteral("_");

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
// The login dialog cancelled: placeholders that the server will refuse.
void cancelarInicioSesion();
