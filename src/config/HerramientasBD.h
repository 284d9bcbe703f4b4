#pragma once
// @short The database set-up tools: test a connection and run a table-creation script, on bdScript.

#include "db/GuionSQL.h"

#include <QString>
#include <QStringList>

// The connection data as the configuration dialog shows them, saved or not.
struct DatosConexionScript {
    QString servidor;
    QString puerto;
    QString protocolo;
    QString nombreBD;
    QString usuario;
    QString contrasena;
    // The user and password come from the login dialog instead.
    bool pedirUsuario = false;
};

// "&Probar conexión": opens bdScript on the server, without choosing a database, says
// so and closes it. What fails is shown in an error box. True on success.
bool probarConexionBD(const DatosConexionScript& datos);

// "&Ejecutar": asks first, then runs the script file statement by statement on bdScript,
// each committed by itself; the first statement the server refuses stops the run and is
// shown. On MySQL the dialog's database, when it exists, is the default one for
// statements that name none. True when every statement ran.
bool ejecutarScriptBD(const DatosConexionScript& datos, const QString& fichero);

// A copy of the open embedded database in destino, made by SQLite while the program and
// any check keep working; says how it went (success box or error box). True on success.
bool copiarBDLocal(const QString& destino);

// The program's own MySQL/MariaDB creation script in the data folder's Scripts folder, written from
// the built-in copy when missing; returns its path. Raises ErrorFichero.
QString prepararScriptPropio();
// Its folder and file name.
inline const QString carpetaScriptPropio = QStringLiteral("Scripts");
inline const QString nombreScriptPropio = QStringLiteral("creación tablas MySQL - Velmoran.sql");
