#pragma once
// @short Runs a look-up kept prepared on the connection, reads it and lets the read go at once.

#include "db/Tmd.h"

#include <QSqlQuery>
#include <QVariantMap>

#include <utility>

namespace detalle {

template <typename Parametros, typename Leer>
auto leerYTerminar(const Sentencia& sentencia, const Parametros& parametros, Leer&& leer)
{
    QSqlQuery& q = md->consultarPreparada(sentencia, parametros);
    struct Terminar {
        QSqlQuery& q;
        ~Terminar() { q.finish(); }
    } terminar{q};
    return leer(q);
}

} // namespace detalle

template <typename Leer>
auto leerPreparada(const Sentencia& sentencia, const QVariantMap& parametros, Leer&& leer)
{
    return detalle::leerYTerminar(sentencia, parametros, std::forward<Leer>(leer));
}

// The same with values for "?" marks in order.
template <typename Leer>
auto leerPreparada(const Sentencia& sentencia, const QVariantList& parametros, Leer&& leer)
{
    return detalle::leerYTerminar(sentencia, parametros, std::forward<Leer>(leer));
}

// A look-up that every backend runs as written.
template <typename Leer> auto leerPreparada(const QString& sqlComun, const QVariantMap& parametros, Leer&& leer)
{
    return leerPreparada(Sentencia::comun(sqlComun), parametros, std::forward<Leer>(leer));
}
