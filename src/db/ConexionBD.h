#pragma once
// @short Opening the database named by the settings, and saying which one is in use.

#include <QString>

// (Re)opens the connection of the data module md with the settings record; may
// show the login dialog. Raises what the database refuses.
void conectarBD();

// "protocol@host@user", the text of the main window's second status panel.
QString descripcionBD(const QString& protocolo, const QString& servidor, const QString& usuario);

// User and password that the cancelled login dialog leaves behind.
inline const QString usuarioCancelado = QStringLiteral("___");
inline const QString contrasenaCancelada = QStringLiteral("_");
