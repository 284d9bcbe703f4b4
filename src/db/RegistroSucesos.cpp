#include "db/RegistroSucesos.h"

#include "core/Errores.h"
#include "db/Tmd.h"
#include "db/Transaccion.h"

void insertarSuceso(const QString& tipo, const QString& texto, const QDateTime& fecha)
{
    if (!md)
        throw ErrorBaseDatos(QStringLiteral("No hay conexión con la base de datos"));
    md->tLog.insertar({{QStringLiteral("FECHA"), fecha}, {QStringLiteral("TIPO"), tipo}, {QStringLiteral("TEXTO"), texto}});
    Transaccion::anotarSuceso(tipo, texto, fecha);
}
