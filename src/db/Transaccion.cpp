#include "db/Transaccion.h"

#include "core/Errores.h"
#include "db/RegistroSucesos.h"
#include "db/Tmd.h"

#include <QSqlError>

#include <utility>

namespace {

Transaccion* abierta = nullptr;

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
    anterior_ = std::exchange(abierta, this);
}

Transaccion::~Transaccion()
{
    abierta = anterior_;
    if (confirmada_)
        return;
    bd_.rollback();
    for (const Suceso& s : std::as_const(sucesos_)) {
        try {
            insertarSuceso(s.tipo, s.texto, s.fecha);
        } catch (...) {
            // The database that undid the work cannot take its log either.
            break;
        }
    }
}

void Transaccion::confirmar()
{
    if (!bd_.commit())
        throw ErrorBaseDatos(textoFallo(QStringLiteral("No se pueden guardar los cambios")));
    confirmada_ = true;
    sucesos_.clear();
}

void Transaccion::anotarSuceso(const QString& tipo, const QString& texto, const QDateTime& fecha)
{
    if (abierta && !abierta->confirmada_)
        abierta->sucesos_ << Suceso{tipo, texto, fecha};
}

QString Transaccion::textoFallo(const QString& paso) const
{
    const QString motivo = bd_.lastError().text().trimmed();
    return motivo.isEmpty() ? paso : paso + QStringLiteral(": ") + motivo;
}
