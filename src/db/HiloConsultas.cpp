/*
 * Runs database requests on a worker thread that has its own copy of a connection. abrir clones
 * the connection and starts bucle; encargarTrabajo queues a Trabajo under mutex_ and wakes aviso_;
 * bucle takes each one and runs it through ejecutar; entregar posts the outcome back to this
 * object's thread. enCurso_, manejadorSQLite_ and idConexion_ are shared under mutex_, so that
 * interrumpirCanceladas, called from the window's thread, can stop the worker's running statement.
 * Until abrir has been called, every request fails at once with a "no connection" text.
 */
#include "db/HiloConsultas.h"

#include "core/Errores.h"
#include "db/SesionServidor.h"
#include "db/Tmd.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {

// Shared by every instance, so two workers cloned from the same connection never get the same
// name.
std::atomic<int> contadorHilos{0};

} // namespace

HiloConsultas::HiloConsultas(QObject* parent)
    : QObject(parent)
{
}

HiloConsultas::~HiloConsultas()
{
    // Stops the thread before the members it uses are destroyed.
    cerrar();
}

void HiloConsultas::abrir(const QSqlDatabase& conexion, MotorBD motor)
{
    // A second abrir first stops the previous thread and drops its connection.
    cerrar();
    motor_ = motor;
    conexionOrigen_ = conexion.connectionName();
    // For example, a third worker on connection "principal" is named "principal_hilo3".
    nombre_ = QStringLiteral("%1_hilo%2").arg(conexionOrigen_).arg(++contadorHilos);
    parar_ = false;
    hilo_.reset(QThread::create([this, origen = conexionOrigen_] { bucle(origen); }));
    hilo_->start();
}

void HiloConsultas::cerrar()
{
    if (!hilo_)
        return;
    {
        std::lock_guard<std::mutex> l(mutex_);
        for (Trabajo& t : cola_)
            t.vigencia.cancelar();
        cola_.clear();
        if (enCurso_)
            enCurso_->cancelar();
        parar_ = true;
    }
    aviso_.notify_all();
    // Asked again while it runs: a statement may be asked to stop just before it starts.
    do
        interrumpirCanceladas();
    while (!hilo_->wait(100));
    hilo_.reset();
    // After this, abierto() is false and motor() reports Ninguno.
    motor_ = MotorBD::Ninguno;
}

void HiloConsultas::encargarTrabajo(Vigencia vigencia, std::function<void(QSqlDatabase&)> ejecutar,
    std::function<void()> listo, std::function<void(const QString&)> fallo)
{
    if (!hilo_) {
        // Called at once on the caller's thread, not queued.
        if (fallo && vigencia.vigente())
            fallo(QStringLiteral("No hay conexión con la base de datos"));
        return;
    }
    {
        std::lock_guard<std::mutex> l(mutex_);
        // What was cancelled while it waited is of no use to anyone.
        std::erase_if(cola_, [](const Trabajo& t) { return !t.vigencia.vigente(); });
        cola_.push_back(Trabajo{std::move(vigencia), std::move(ejecutar), std::move(listo), std::move(fallo)});
    }
    // Only one thread ever waits on aviso_.
    aviso_.notify_one();
}

void HiloConsultas::interrumpirCanceladas()
{
    std::lock_guard<std::mutex> l(mutex_);
    // Nothing to do when the worker is idle or its current request is still wanted.
    if (!enCurso_ || enCurso_->vigente())
        return;
    if (motor_ == MotorBD::SQLite && manejadorSQLite_) {
        sqlite3_interrupt(static_cast<sqlite3*>(manejadorSQLite_));
        ++interrupciones_;
    } else if (motor_ == MotorBD::MySQL && idConexion_ > 0 && QSqlDatabase::contains(conexionOrigen_)) {
        // The server stops a connection's statement only when another connection asks.
        QSqlDatabase bd = QSqlDatabase::database(conexionOrigen_, false);
        if (bd.isOpen()) {
            QSqlQuery q(bd);
            if (q.exec(QStringLiteral("KILL QUERY %1").arg(idConexion_)))
                ++interrupciones_;
        }
    }
}

void HiloConsultas::bucle(QString origen)
{
    QString error;
    {
        // The clone lives in this inner scope so that bd is gone before removeDatabase is called
        // below.
        QSqlDatabase bd = QSqlDatabase::cloneDatabase(origen, nombre_);
        // A failure to open is kept in error, and every request taken afterwards fails with that
        // text instead of running.
        if (!bd.open()) {
            error = bd.lastError().text().trimmed();
            if (error.isEmpty())
                error = QStringLiteral("No se puede abrir la base de datos");
        } else if (motor_ == MotorBD::SQLite) {
            try {
                Tmd::prepararConexionSQLite(bd);
            } catch (const std::exception& e) {
                error = mensajeError(e);
            }
            const QVariant h = bd.driver()->handle();
            if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) {
                std::lock_guard<std::mutex> l(mutex_);
                // Stored under mutex_ because interrumpirCanceladas reads it from the window's
                // thread.
                manejadorSQLite_ = *static_cast<sqlite3* const*>(h.constData());
            }
        } else if (motor_ == MotorBD::MySQL) {
            try {
                prepararSesionServidor(bd);
            } catch (const std::exception& e) {
                error = mensajeError(e);
            }
            QSqlQuery q(bd);
            // This session's id is what KILL QUERY, sent from the window's connection, needs to
            // target.
            if (q.exec(QStringLiteral("select connection_id()")) && q.next()) {
                std::lock_guard<std::mutex> l(mutex_);
                idConexion_ = q.value(0).toLongLong();
            }
        }
        for (;;) {
            Trabajo t;
            {
                std::unique_lock<std::mutex> l(mutex_);
                aviso_.wait(l, [this] { return parar_ || !cola_.empty(); });
                // parar_ wins over any work left in the queue.
                if (parar_)
                    break;
                t = std::move(cola_.front());
                cola_.pop_front();
                // A request cancelled while it waited is dropped without calling either callback.
                if (!t.vigencia.vigente())
                    continue;
                // Points into t, which is alive only during this lap; it is cleared before t is
                // moved on to entregar.
                enCurso_ = &t.vigencia;
            }
            if (error.isEmpty()) {
                ejecutar(t, bd);
            } else {
                {
                    std::lock_guard<std::mutex> l(mutex_);
                    enCurso_ = nullptr;
                }
                entregar(std::move(t), false, error);
            }
        }
        // Cleared under the lock so that no interruption targets a connection that is being
        // closed.
        std::lock_guard<std::mutex> l(mutex_);
        enCurso_ = nullptr;
        manejadorSQLite_ = nullptr;
        idConexion_ = 0;
    }
    QSqlDatabase::database(nombre_, false).close();
    QSqlDatabase::removeDatabase(nombre_);
}

void HiloConsultas::ejecutar(Trabajo& t, QSqlDatabase& bd)
{
    bool ok = false;
    QString error;
    // Counted from the start of the request before: a server may stop the next statement
    // when the one it was asked to stop had just ended.
    const int desde = marcaInterrupciones_;
    // Example: the previous request started at count 4 and was interrupted, so the count is now 5.
    // Then desde is 4 and the mark becomes 5; if this request fails, 5 differs from 4 and it is
    // tried again, at most twice in all.
    marcaInterrupciones_ = interrupciones_.load();
    for (int intento = 0; intento < 2 && !ok; ++intento) {
        try {
            t.ejecutar(bd);
            ok = true;
        } catch (const std::exception& e) {
            // Only the last attempt's error is reported.
            error = mensajeError(e);
            // An interruption meant for the statement before may have reached this one: once more.
            if (!t.vigencia.vigente() || interrupciones_.load() == desde)
                break;
        }
    }
    {
        std::lock_guard<std::mutex> l(mutex_);
        enCurso_ = nullptr;
    }
    entregar(std::move(t), ok, error);
}

void HiloConsultas::entregar(Trabajo t, bool ok, const QString& error)
{
    // Checked here to avoid posting a call that is no longer wanted, and checked again on arrival,
    // because the request can be cancelled while the call waits in the event queue.
    if (!t.vigencia.vigente())
        return;
    // The functor runs on this object's thread; if the object is destroyed first, Qt discards the
    // call.
    QMetaObject::invokeMethod(
        this,
        [t = std::move(t), ok, error] {
            if (!t.vigencia.vigente())
                return;
            // listo is called without a check, while fallo may be empty.
            if (ok)
                t.listo();
            else if (t.fallo)
                t.fallo(error);
        },
        Qt::QueuedConnection);
}
