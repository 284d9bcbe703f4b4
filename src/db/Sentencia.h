#pragma once
// @short One SQL statement: its MySQL text, issued as written, and its SQLite twin beside it.

#include "db/Dialecto.h"

#include <QString>

class Sentencia {
public:
    // A statement written for MySQL and the text that does the same on SQLite. An
    // empty twin means none was written: issuing it on SQLite raises ErrorBaseDatos.
    Sentencia(QString mysql, QString sqlite) : mysql_(std::move(mysql)), sqlite_(std::move(sqlite)) {}
    // A statement that every backend runs as written.
    static Sentencia comun(const QString& texto) { return Sentencia(texto, texto); }

    const QString& mysql() const { return mysql_; }
    // The text to issue on that backend (MySQL's for MySQL and Oracle).
    const QString& texto(MotorBD motor) const;

private:
    QString mysql_;
    QString sqlite_;
};
