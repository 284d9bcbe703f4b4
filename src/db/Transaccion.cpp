#include "db/Transaccion.h"

#include "core/Errores.h"
#include "db/Tmd.h"

#include <QSqlError>

namespace {

QSqlDatabase conexion()
{
    if (!md)
        throw ErrorBaseDatos(QStringLiteral("No hay conexión con la base de datos"));
    return md->bd();
}

} // namespace

Transaccion::Transaccion()
    : bd_(conexion())
{
    if (!bd_.transaction())
        throw ErrorBaseDatos(textoFallo(QStringLiteral("No se puede iniciar la transacción")));
}

Transaccion::~Transaccion()
{
    if (!confirmada_)
        bd_.rollback();
}

void Transaccion::confirmar()
{
    if (!bd_.commit())
        throw ErrorBaseDatos(textoFallo(QStringLiteral("No se pueden guardar los cambios")));
    confirmada_ = true;
}

QString Transaccion::textoFallo(const QString& paso) const
{
    const QString motivo = bd_.lastError().text().trimmed();
    return motivo.isEmpty() ? paso : paso + QStringLiteral(": ") + motivo;
}
