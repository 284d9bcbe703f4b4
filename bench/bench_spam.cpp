// The verdict for one message against a large set of criteria on the embedded database.
#include "core/Configuracion.h"
#include "db/Tmd.h"
#include "spam/CriteriosSpam.h"
#include "spam/EvaluacionSpam.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Indexed by i % 6, so consecutive criteria rotate through the six kinds; criterion 8 gets kind 2,
// the subject.
const QString tipos[] = {TipoCriterio::ip, TipoCriterio::desde, TipoCriterio::asunto, TipoCriterio::adjunto,
    TipoCriterio::desdeNombre, TipoCriterio::detalle};

// Builds the database each benchmark reads through the global md; it lives for one benchmark
// function and is not shared.
struct BaseDePrueba {
    QTemporaryDir carpeta;
    // Declared after carpeta, so it is built after the temporary folder and destroyed before it,
    // while the database file still exists.
    Tmd datos;

    // exactos and noExactos are the numbers of criteria with each operator; the trust tables
    // always get 300 addresses and 2000 subjects.
    BaseDePrueba(int exactos, int noExactos)
    {
        // evaluarMensaje reaches the database through md, so md must point here before any insert
        // or evaluation.
        md = &datos;
        datos.abrirSQLite(carpeta.filePath(QStringLiteral("velmoran.db")));
        // Every insert below runs inside one transaction, committed once at the end.
        datos.bd().transaction();
        const QDateTime alta = QDateTime::currentDateTime();
        const auto criterio = [&](int i, const QString& operador, const QString& dato) {
            datos.tCriteriosSpam.insertar({{QStringLiteral("TIPO"), tipos[i % 6]}, {QStringLiteral("DATO"), dato},
                {QStringLiteral("OPERADOR"), operador}, {QStringLiteral("ACTIVO"), QStringLiteral("S")},
                {QStringLiteral("FECHAALTA"), alta}});
        };
        // Each exact datum carries its own index, so criterion 9998 holds "Oferta número 9998 para
        // usted, señor" with kind 9998 % 6 == 2.
        for (int i = 0; i < exactos; ++i)
            criterio(i, OperadorCriterio::exacta, QStringLiteral("Oferta número %1 para usted, señor").arg(i));
        for (int i = 0; i < noExactos; ++i)
            criterio(i, OperadorCriterio::noExacta, QStringLiteral("palabra prohibida %1").arg(i));
        // The addresses are amigo0 to amigo299, all lower case, each with its own IP in 10.0.i.1.
        for (int i = 0; i < 300; ++i)
            datos.tConfianza.insertar({{QStringLiteral("EMAIL"), QStringLiteral("amigo%1@ejemplo.es").arg(i)},
                {QStringLiteral("NOMBRE"), QStringLiteral("Amigo %1").arg(i)}, {QStringLiteral("IP"), QStringLiteral("10.0.%1.1").arg(i)},
                {QStringLiteral("ACTIVO"), QStringLiteral("S")}});
        for (int i = 0; i < 2000; ++i)
            datos.tAsuntoConfianza.insertar({{QStringLiteral("ASUNTO"), QStringLiteral("Reunión semanal %1").arg(i)},
                {QStringLiteral("ACTIVO"), QStringLiteral("S")}});
        datos.bd().commit();
    }
    // Clears the global so that nothing after the benchmark reaches the destroyed Tmd.
    ~BaseDePrueba() { md = nullptr; }
};

// A message that matches neither the exact data nor the trusted addresses or subjects set up by
// BaseDePrueba.
TDatosEmail mensajeNormal()
{
    TDatosEmail m;
    m.ID = QStringLiteral("<20261215.1234@correo.ejemplo.com>");
    m.DESDE = QStringLiteral("desconocido@ejemplo.com");
    m.DESDENOMBRE = QStringLiteral("Alguien Desconocido");
    m.ASUNTO = QStringLiteral("Presupuesto de la obra del tejado");
    m.IP = QStringLiteral("198.51.100.23");
    m.ADJUNTO = QStringLiteral("presupuesto.pdf | planos.dwg");
    // Thirty Received lines give the header test a DETALLE several kilobytes long.
    for (int i = 0; i < 30; ++i)
        m.DETALLE += QStringLiteral("Received: from relay%1.ejemplo.com (relay%1.ejemplo.com [198.51.100.%1]) by mx.ejemplo.es\r\n").arg(i);
    return m;
}

// 10,000 exact and 500 non-exact criteria; a message that none of them catches runs every test.
void BM_EvaluarMensajeNormal(benchmark::State& estado)
{
    // Range 0 is the number of exact criteria and range 1 the number of non-exact ones, as listed
    // in the Args calls.
    BaseDePrueba base(static_cast<int>(estado.range(0)), static_cast<int>(estado.range(1)));
    const TDatosEmail m = mensajeNormal();
    for (auto _ : estado) {
        const VeredictoSpam v = evaluarMensaje(m);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_EvaluarMensajeNormal)->Args({10000, 500})->Args({10000, 0})->Args({0, 500})->Args({0, 0})->Unit(benchmark::kMicrosecond);

// Caught by an exact criterion: also writes the rule application and the last use.
void BM_EvaluarMensajeCapturado(benchmark::State& estado)
{
    BaseDePrueba base(10000, 500);
    TDatosEmail m = mensajeNormal();
    // Differs from criterion 9998's datum only in letter case.
    m.ASUNTO = QStringLiteral("OFERTA NÚMERO 9998 PARA USTED, SEÑOR"); // kind ASUNTO is 9998 % 6 == 2
    for (auto _ : estado) {
        const VeredictoSpam v = evaluarMensaje(m);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_EvaluarMensajeCapturado)->Unit(benchmark::kMicrosecond);

// A trusted sender: two look-ups and the two trust-list updates.
void BM_EvaluarMensajeDeConfianza(benchmark::State& estado)
{
    BaseDePrueba base(10000, 500);
    TDatosEmail m = mensajeNormal();
    m.DESDE = QStringLiteral("AMIGO7@ejemplo.es");
    for (auto _ : estado) {
        const VeredictoSpam v = evaluarMensaje(m);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_EvaluarMensajeDeConfianza)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Runs every benchmark with the default configuration, after the application object exists.
    configuracion = TConfiguracion{};
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
