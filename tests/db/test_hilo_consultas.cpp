// Statements on a connection and thread of their own: answers on the window's thread,
// requests no longer wanted skipped or interrupted, the connection fit for the next.
#include "db/HiloConsultas.h"

#include "core/Errores.h"
#include "support/EntornoPrueba.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>

namespace {

using namespace Qt::StringLiterals;

// Opens a query thread on the fixture's connection for the current backend, and closes it before
// the base tear-down runs.
class HiloConsultasPrueba : public PruebaBD {
protected:
    void SetUp() override
    {
        PruebaBD::SetUp();
        hilo.abrir(datos->bd(), GetParam());
    }
    void TearDown() override
    {
        hilo.cerrar();
        PruebaBD::TearDown();
    }
    // Lets window messages run until cond holds (false after a minute).
    static bool esperarA(const std::function<bool()>& cond)
    {
        // One minute, in milliseconds.
        QDeadlineTimer limite(60000);
        while (!cond()) {
            if (limite.hasExpired())
                return false;
            // Delivers callbacks queued for the main thread, then sleeps 2 ms so the loop does not
            // spin.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return true;
    }
    // Builds a job that runs sql on the thread's connection and returns the first column of the
    // first row, or an empty string when there are no rows. On failure it throws ErrorBaseDatos,
    // which reaches the request's error callback.
    static std::function<QString(QSqlDatabase&)> texto(const QString& sql)
    {
        return [sql](QSqlDatabase& bd) {
            QSqlQuery q(bd);
            if (!q.exec(sql))
                throw ErrorBaseDatos(q.lastError().text());
            return q.next() ? q.value(0).toString() : QString();
        };
    }
    // Runs until interrupted (hours otherwise), using only the processor.
    QString sinFin() const
    {
        // SQLite counts to 10^12 with a recursive CTE, and MySQL repeats sha2 10^12 times; neither
        // touches a table.
        return GetParam() == MotorBD::SQLite
            ? u"with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000000000000) select count(*) from c"_s
            : u"select benchmark(1000000000000, sha2('velmoran', 512))"_s;
    }
    HiloConsultas hilo;
};
VELMORAN_EN_AMBOS_MOTORES(HiloConsultasPrueba);

TEST_P(HiloConsultasPrueba, RespuestasEnElHiloDeLaVentanaYEnOrden)
{
    datos->insertar(u"log"_s, {{u"TEXTO"_s, u"visto desde el hilo"_s}});
    QStringList respuestas;
    QString error;
    // Runs three requests that succeed and one that fails.
    for (const QString& sql : {u"select 1"_s, u"select TEXTO from log"_s, u"select 3"_s})
        hilo.encargar<QString>(Vigencia(), texto(sql), [&](QString r) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            respuestas << r;
        });
    hilo.encargar<QString>(Vigencia(), texto(u"select * from tabla_que_no_existe"_s), [&](QString) { respuestas << u"?"_s; },
        [&](const QString& e) { error = e; });
    // Waiting for the error alone is enough: the test expects answers to arrive in the order they
    // were asked, so the three earlier answers are already in when the error arrives.
    ASSERT_TRUE(esperarA([&] { return !error.isEmpty(); }));
    EXPECT_EQ(respuestas, (QStringList{u"1"_s, u"visto desde el hilo"_s, u"3"_s}));
    EXPECT_TRUE(error.contains(u"tabla_que_no_existe"_s, Qt::CaseInsensitive)) << error.toStdString();
}

TEST_P(HiloConsultasPrueba, LoQueYaNoSeQuiereNoSeEjecutaOSeInterrumpeYNoLlega)
{
    // Atomic because the job sets it on the worker thread, while the window's thread reads it.
    std::atomic<bool> empezada{false};
    bool llegoLarga = false;
    bool falloLarga = false;
    const Vigencia larga;
    hilo.encargar<QString>(
        larga,
        [&, sql = sinFin()](QSqlDatabase& bd) {
            empezada = true;
            return texto(sql)(bd);
        },
        [&](QString) { llegoLarga = true; }, [&](const QString&) { falloLarga = true; });
    // Waiting behind it: cancelled before its turn, it never runs.
    std::atomic<bool> ejecutadaEnEspera{false};
    const Vigencia enEspera;
    hilo.encargar<QString>(
        enEspera,
        [&](QSqlDatabase&) {
            ejecutadaEnEspera = true;
            return QString();
        },
        [](QString) {});
    QString despues;
    hilo.encargar<QString>(Vigencia(), texto(u"select 42"_s), [&](QString r) { despues = r; });

    ASSERT_TRUE(esperarA([&] { return empezada.load(); }));
    // Cancelled while the long statement still holds the thread, so this request is still waiting
    // in the queue.
    enEspera.cancelar();
    larga.cancelar();
    // Asked again until it is stopped: a statement may be asked to stop just before it starts.
    ASSERT_TRUE(esperarA([&] {
        // Called on every poll, so an interrupt sent just before the statement starts is sent
        // again.
        hilo.interrumpirCanceladas();
        return !despues.isEmpty();
    })) << "the endless statement was never interrupted";
    EXPECT_EQ(despues, u"42"_s) << "the connection answers the next request";
    EXPECT_GE(hilo.interrupciones(), 1);
    EXPECT_FALSE(ejecutadaEnEspera.load());
    // Delivers any callbacks still queued, so the checks below would see a late answer.
    QCoreApplication::processEvents();
    EXPECT_FALSE(llegoLarga);
    EXPECT_FALSE(falloLarga) << "an interrupted request reports nothing either";
}

TEST_P(HiloConsultasPrueba, CerrarDetieneLoQueCorre)
{
    std::atomic<bool> empezada{false};
    bool llego = false;
    hilo.encargar<QString>(
        Vigencia(),
        [&, sql = sinFin()](QSqlDatabase& bd) {
            empezada = true;
            return texto(sql)(bd);
        },
        [&](QString) { llego = true; }, [&](const QString&) { llego = true; });
    ASSERT_TRUE(esperarA([&] { return empezada.load(); }));
    hilo.cerrar(); // returns only once the thread has stopped
    EXPECT_FALSE(hilo.abierto());
    // Delivers anything queued by the stopped thread before checking that no callback ran.
    QCoreApplication::processEvents();
    EXPECT_FALSE(llego);
}

} // namespace
