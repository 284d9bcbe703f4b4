#pragma once
// @short Runs a look-up kept prepared on the connection, reads it and lets the read go at once.

#include "db/Tmd.h"

#include <QSqlQuery>
#include <QVariantMap>

template <typename Leer>
auto leerPreparada(const QString& sqlMySQL, const QVariantMap& parametros, Leer&& leer)
{
    QSqlQuery& q = md->consultarPreparada(sqlMySQL, parametros);
    struct Terminar {
        QSqlQuery& q;
        ~Terminar() { q.finish(); }
    } terminar{q};
    return leer(q);
}
