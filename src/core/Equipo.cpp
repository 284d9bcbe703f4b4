#include "core/Equipo.h"

#include "core/Ajustes.h"
#include "core/FicheroIni.h"
#include "core/Rutas.h"

#include <QHash>
#include <QRegularExpression>
#include <QUuid>

namespace {

bool valido(const QString& id)
{
    // Only what this program makes: it goes into statements and lock names.
    static const QRegularExpression forma(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return forma.match(id).hasMatch();
}

} // namespace

QString identificadorEquipo()
{
    // Read once per settings file: tests and the set-up tools may point at another.
    static QHash<QString, QString> leidos;
    const QString fichero = Rutas::ficheroIni();
    if (const auto it = leidos.constFind(fichero); it != leidos.cend())
        return *it;
    // The user's own file only: an administrator's defaults would give every user of the
    // machine one identity.
    QString id = FicheroIni::leer(fichero, Clave::identificadorEquipo.seccion, Clave::identificadorEquipo.clave).value_or(QString()).trimmed().toLower();
    if (!valido(id)) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        escribirINICadena(Clave::identificadorEquipo.seccion, Clave::identificadorEquipo.clave, id);
    }
    leidos.insert(fichero, id);
    return id;
}
