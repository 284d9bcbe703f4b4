#pragma once
// @short One table of statement texts: the MySQL text is issued as given, other backends get their equivalent.

#include <QString>

enum class MotorBD { Ninguno, SQLite, MySQL, Oracle };

namespace Dialecto {
// The text to issue on that backend for a statement written for MySQL. Statements
// that every backend understands as written are not in the table and pass unchanged.
QString traducir(const QString& sqlMySQL, MotorBD motor);

// Upper case letter by letter, the way the databases' UPPER does it: "á" -> "Á",
// while "ß" stays one letter.
QString mayusculas(const QString& texto);

// The value to bind where a MySQL text compares UPPER(column) with an upper-cased
// text. MySQL gets it upper-cased; the SQLite equivalents fold both sides themselves
// and want the text as it is, so that equal texts always match there.
QString parametroMayusculas(const QString& texto, MotorBD motor);

// An SQLite expression that folds the accented letters of the Western European
// languages to capitals, built-in functions only; compared under NOCASE (which folds
// a to z) it is the case-insensitive equality of MySQL. Index expressions in
// sql/sqlite.sql repeat this text, so that the look-ups below use them.
QString plegarSQLite(const QString& expresion);
}
