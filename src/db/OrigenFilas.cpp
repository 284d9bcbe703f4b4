/*
 * Default behaviour for row sources. Field lookup ignores case; the write, delete and insert
 * methods refuse with ErrorBaseDatos, and filtering and sorting do nothing.
 */
#include "db/OrigenFilas.h"

#include "core/Errores.h"

int OrigenFilas::indiceCampo(const QString& campo) const
{
    // The first match wins, compared without regard to case; -1 when no field matches.
    const QStringList c = campos();
    for (int i = 0; i < c.size(); ++i)
        if (c[i].compare(campo, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void OrigenFilas::escribir(int, int, const QVariant&)
{
    throw ErrorBaseDatos(QStringLiteral("Este conjunto de datos no se puede modificar"));
}

void OrigenFilas::eliminarFila(int)
{
    throw ErrorBaseDatos(QStringLiteral("Este conjunto de datos no admite eliminar registros"));
}

void OrigenFilas::insertarFila()
{
    throw ErrorBaseDatos(QStringLiteral("Este conjunto de datos no admite añadir registros"));
}

void OrigenFilas::establecerFiltroCampo(int, const QString&) {}

QString OrigenFilas::filtroCampo(int) const
{
    return {};
}

void OrigenFilas::ordenarPor(int, Qt::SortOrder) {}
