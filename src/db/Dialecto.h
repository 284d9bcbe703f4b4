#pragma once
// @short Pieces for writing a statement's SQLite twin with MySQL's answers.

#include <QString>

enum class MotorBD { Ninguno, SQLite, MySQL, Oracle };

namespace Dialecto {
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

// MySQL's case-insensitive "columna = parametro" on SQLite, served by the folded indexes.
QString igualSQLite(const QString& columna, const QString& parametro);

// STR_TO_DATE(p, "%d/%c/%Y") on SQLite: the date at 00:00 in the program's text form;
// NULL when p is no such date.
QString fechaDiaMesAnoSQLite(const QString& parametro);
}
