#include "db/InterrupcionBD.h"

#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include <atomic>
#include <chrono>

namespace {

// How often the request is looked at; how long the statements the owner still runs after
// the request (recording a deletion the server already made) get before they are taken
// for a wait and stopped; and how often one that follows a stopped one (the log of its
// failure on a table that is locked too) is stopped again.
constexpr auto intervaloVigilancia = std::chrono::milliseconds(20);
constexpr int turnosDeGracia = 15;
constexpr int turnosEntreInterrupciones = 10;

std::atomic<int> contadorConexiones{0};

} // namespace

InterrupcionBD::InterrupcionBD(const QSqlDatabase& bd, MotorBD motor, std::function<bool()> pedida)
    : motor_(motor)
    , pedida_(std::move(pedida))
    , conexionOrigen_(bd.connectionName())
{
    if (!bd.isOpen() || !pedida_)
        return;
    if (motor_ == MotorBD::SQLite) {
        const QVariant h = bd.driver()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            manejadorSQLite_ = *static_cast<sqlite3* const*>(h.constData());
    } else if (motor_ == MotorBD::MySQL) {
        QSqlQuery q(bd);
        if (q.exec(QStringLiteral("select connection_id()")) && q.next())
            idConexion_ = q.value(0).toLongLong();
        conexionPropia_ = QStringLiteral("interrupcion%1").arg(++contadorConexiones);
    }
    if (manejadorSQLite_ || idConexion_ > 0)
        hilo_ = std::thread([this] { vigilar(); });
}

InterrupcionBD::~InterrupcionBD()
{
    parar_ = true;
    if (hilo_.joinable())
        hilo_.join();
}

void InterrupcionBD::vigilar()
{
    int turno = 0;
    while (!parar_) {
        if (pedida_()) {
            if (turno >= turnosDeGracia && (turno - turnosDeGracia) % turnosEntreInterrupciones == 0)
                interrumpir();
            ++turno;
        }
        std::this_thread::sleep_for(intervaloVigilancia);
    }
    // The connection made here goes with the thread that used it.
    if (!conexionPropia_.isEmpty() && QSqlDatabase::contains(conexionPropia_)) {
        QSqlDatabase::database(conexionPropia_, false).close();
        QSqlDatabase::removeDatabase(conexionPropia_);
    }
}

void InterrupcionBD::interrumpir()
{
    if (manejadorSQLite_) {
        sqlite3_interrupt(static_cast<sqlite3*>(manejadorSQLite_));
        ++interrupciones_;
        return;
    }
    // The server stops a connection's statement only when another connection asks; this
    // one is made here, in the thread that uses it, and only once it is needed.
    if (!QSqlDatabase::contains(conexionPropia_))
        QSqlDatabase::cloneDatabase(conexionOrigen_, conexionPropia_);
    QSqlDatabase bd = QSqlDatabase::database(conexionPropia_, false);
    if (!bd.isOpen() && !bd.open())
        return;
    QSqlQuery q(bd);
    if (q.exec(QStringLiteral("KILL QUERY %1").arg(idConexion_)))
        ++interrupciones_;
}
