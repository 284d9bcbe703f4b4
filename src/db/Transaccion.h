#pragma once
// @short A database transaction that takes effect whole or not at all.

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class LoteSentencias;
class Tmd;

// Begun on construction on the program's connection; rolled back on destruction unless
// confirmar() committed it. Raises ErrorBaseDatos when it cannot begin or commit.
class Transaccion {
public:
    enum class Alcance {
        Propia,          // a transaction of its own
        LaAbiertaSiHay,  // work that stands or falls with the transaction already open, if any
    };
    explicit Transaccion(Alcance alcance = Alcance::Propia);
    ~Transaccion();
    Transaccion(const Transaccion&) = delete;
    Transaccion& operator=(const Transaccion&) = delete;

    void confirmar();
    // Runs the work's last statements and commits: on a server, in one request.
    void confirmar(LoteSentencias& lote);

    // Whether the program's connection is inside a transaction, of this class or another.
    static bool enCurso();

    // A log row written while a transaction is open: when that transaction is rolled back,
    // the row is written again after it, so the log keeps what happened to the failed work.
    static void anotarSuceso(const QString& tipo, const QString& texto, const QDateTime& fecha);

private:
    struct Suceso {
        QString tipo;
        QString texto;
        QDateTime fecha;
    };

    QString textoFallo(const QString& paso) const;

    QSqlDatabase bd_;
    // The data module it was begun on: a server's start may still wait there for the first statement.
    Tmd* datos_ = nullptr;
    // False when it joined the open transaction: that one commits or rolls back.
    bool propia_ = true;
    bool confirmada_ = false;
    Transaccion* anterior_ = nullptr;
    QList<Suceso> sucesos_;
};
