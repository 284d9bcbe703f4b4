#pragma once
// @short A database transaction that takes effect whole or not at all.

#include <QSqlDatabase>
#include <QString>

// Begun on construction on the program's connection; rolled back on destruction unless
// confirmar() committed it. Raises ErrorBaseDatos when it cannot begin or commit.
class Transaccion {
public:
    Transaccion();
    ~Transaccion();
    Transaccion(const Transaccion&) = delete;
    Transaccion& operator=(const Transaccion&) = delete;

    void confirmar();

private:
    QString textoFallo(const QString& paso) const;

    QSqlDatabase bd_;
    bool confirmada_ = false;
};
