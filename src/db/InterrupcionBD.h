#pragma once
// @short Ends the statement a connection waits on, from a thread of its own, once asked (a signal).

#include "db/Dialecto.h"

#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

// While it lives, a thread asks `pedida` every few milliseconds; once it has said true for
// a moment (the owner's quick statements finish in it), the connection's running statement
// is stopped (SQLite: sqlite3_interrupt; MySQL/MariaDB:
// KILL QUERY from a connection of its own) and stopped again while it keeps saying so,
// so a wait on a lock held by another client ends at once. The owner sees the failed
// statement and its own request to stop. Must die before the connection is closed.
class InterrupcionBD {
public:
    InterrupcionBD(const QSqlDatabase& bd, MotorBD motor, std::function<bool()> pedida);
    ~InterrupcionBD();
    InterrupcionBD(const InterrupcionBD&) = delete;
    InterrupcionBD& operator=(const InterrupcionBD&) = delete;

    // Statements stopped so far.
    int interrupciones() const { return interrupciones_; }

private:
    void vigilar();
    void interrumpir();

    MotorBD motor_;
    std::function<bool()> pedida_;
    void* manejadorSQLite_ = nullptr;
    QString conexionOrigen_;
    QString conexionPropia_;
    qint64 idConexion_ = 0;
    std::atomic<bool> parar_{false};
    std::atomic<int> interrupciones_{0};
    std::thread hilo_;
};
