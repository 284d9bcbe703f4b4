#pragma once
// @short One table of statement texts: the MySQL text is issued as given, other backends get their equivalent.

#include <QString>

enum class MotorBD { Ninguno, SQLite, MySQL, Oracle };

namespace Dialecto {
// The text to issue on that backend for a statement written for MySQL. Statements
// that every backend understands as written are not in the table and pass unchanged.
QString traducir(const QString& sqlMySQL, MotorBD motor);
}
