#include "db/Dialecto.h"

#include <QHash>

namespace {

// MySQL text -> SQLite text. Keep each entry next to its twin so a change to one shows the other.
const QHash<QString, QString>& tablaSQLite()
{
    static const QHash<QString, QString> tabla = {
        // Entries are added here as statements that need them appear.
    };
    return tabla;
}

} // namespace

namespace Dialecto {

QString traducir(const QString& sqlMySQL, MotorBD motor)
{
    if (motor == MotorBD::SQLite) {
        const auto it = tablaSQLite().constFind(sqlMySQL);
        if (it != tablaSQLite().constEnd())
            return it.value();
    }
    return sqlMySQL;
}

} // namespace Dialecto
