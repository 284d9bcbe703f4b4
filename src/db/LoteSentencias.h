#pragma once
// @short The statements of one piece of work, sent to a server in one request, each with its own outcome.

#include "core/Errores.h"
#include "db/Sentencia.h"

#include <QList>
#include <QSqlQuery>
#include <QVariantMap>

#include <exception>
#include <functional>

// On a database server each request is a round trip: the rows of one message go together,
// with the commit after them (Transaccion::confirmar). Each step keeps the outcome it
// would have alone: when one fails, the server has not run the ones after it, so its
// failure is handed to it and the rest run one by one. On an embedded database every step
// simply runs alone.
class LoteSentencias {
public:
    struct Paso {
        Sentencia sentencia;
        QVariantMap parametros;
        // Reads what the statement did (rows affected, the key it generated).
        std::function<void(QSqlQuery&)> hecho = {};
        // Takes the statement's failure as the caller would have alone; empty: the failure ends the work (raised).
        std::function<void(const std::exception&)> fallo = {};
        // Asked before the step runs alone (on an embedded database, or after an earlier step
        // failed on a server): false leaves it out, as for a row whose parent row failed. In a
        // request a step only runs when all before it did.
        std::function<bool()> procede = {};
    };

    void anadir(Paso paso) { pasos_ << std::move(paso); }
    bool vacio() const { return pasos_.isEmpty(); }

    // The commit that travelled with the steps failed; its server's words.
    class ErrorConfirmacion : public ErrorBaseDatos {
    public:
        using ErrorBaseDatos::ErrorBaseDatos;
    };
    // Runs every step; with confirmacion, the commit travels with them on a server and
    // true says it was made (its own failure raises ErrorConfirmacion). False: the caller
    // still has to commit.
    bool ejecutar(const QString& confirmacion = {});

private:
    void ejecutarSolo(Paso& paso);
    QList<Paso> pasos_;
};
