#include "db/Sentencia.h"

#include "core/Errores.h"

const QString& Sentencia::texto(MotorBD motor) const
{
    if (motor != MotorBD::SQLite)
        return mysql_;
    // A MySQL text sent to SQLite could mean something else there (double quotes name columns).
    if (sqlite_.isEmpty())
        throw ErrorBaseDatos(QStringLiteral("Sentencia sin equivalente para SQLite: %1").arg(mysql_));
    return sqlite_;
}
