#pragma once
// @short What a MySQL/MariaDB session needs before the program's statements run on it.

#include <QSqlDatabase>

// Reads the statements as MySQL's defaults do (texts in single quotes, || as OR, no
// space rules) whatever sql_mode the server was given: the modes that change how a
// statement's text is read are taken out of this session. Raises ErrorBaseDatos.
void prepararSesionServidor(const QSqlDatabase& bd);
