#pragma once
// @short A connection of its own on a thread of its own: statements that may take longer
// than a frame run there, and one no longer wanted is interrupted.

#include "db/Dialecto.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Whether a request is still wanted; shared by the window's thread and the worker.
class Vigencia {
public:
    bool vigente() const { return !cancelada_->load(); }
    void cancelar() const { cancelada_->store(true); }
    bool operator==(const Vigencia& otra) const { return cancelada_ == otra.cancelada_; }

private:
    std::shared_ptr<std::atomic<bool>> cancelada_ = std::make_shared<std::atomic<bool>>(false);
};

class HiloConsultas : public QObject {
    Q_OBJECT
public:
    explicit HiloConsultas(QObject* parent = nullptr);
    // Interrupts what runs and waits for the thread.
    ~HiloConsultas() override;

    // Starts the thread on a copy of that connection (the same database under a name of
    // its own: connections belong to the thread that opens them). The connection stays
    // the window's; on a server it is also what interrupts the worker's statements.
    void abrir(const QSqlDatabase& conexion, MotorBD motor);
    void cerrar();
    bool abierto() const { return hilo_ != nullptr; }
    MotorBD motor() const { return motor_; }

    // Runs trabajo on the thread with its connection. listo gets its result, or fallo
    // the error's text, on this object's thread, and only while vigencia holds: a
    // request cancelled meanwhile is skipped if it has not started, and its result is
    // dropped if it has.
    template <class R>
    void encargar(Vigencia vigencia, std::function<R(QSqlDatabase&)> trabajo, std::function<void(R)> listo,
        std::function<void(const QString&)> fallo = {})
    {
        auto resultado = std::make_shared<R>();
        encargarTrabajo(vigencia, [trabajo = std::move(trabajo), resultado](QSqlDatabase& bd) { *resultado = trabajo(bd); },
            [listo = std::move(listo), resultado] { listo(std::move(*resultado)); }, std::move(fallo));
    }

    // Interrupts the statement running now if its request has been cancelled.
    void interrumpirCanceladas();

    // Statements interrupted so far (for tests).
    int interrupciones() const { return interrupciones_.load(); }

private:
    struct Trabajo {
        Vigencia vigencia;
        std::function<void(QSqlDatabase&)> ejecutar;
        std::function<void()> listo;
        std::function<void(const QString&)> fallo;
    };
    void encargarTrabajo(Vigencia vigencia, std::function<void(QSqlDatabase&)> ejecutar, std::function<void()> listo,
        std::function<void(const QString&)> fallo);
    void bucle(QString origen);
    void ejecutar(Trabajo& t, QSqlDatabase& bd);
    void entregar(Trabajo t, bool ok, const QString& error);

    MotorBD motor_ = MotorBD::Ninguno;
    QString conexionOrigen_;
    QString nombre_;
    std::unique_ptr<QThread> hilo_;
    std::mutex mutex_;
    std::condition_variable aviso_;
    std::deque<Trabajo> cola_;
    bool parar_ = false;
    // What runs now and how to stop it; guarded by mutex_.
    const Vigencia* enCurso_ = nullptr;
    void* manejadorSQLite_ = nullptr;
    qint64 idConexion_ = 0;
    std::atomic<int> interrupciones_{0};
    int marcaInterrupciones_ = 0; // the worker's own
};
