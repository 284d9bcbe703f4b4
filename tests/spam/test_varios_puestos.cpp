// Several workstations on one MariaDB database learning the same things at once.
#include "AyudaSpam.h"

#include "db/Transaccion.h"
#include "spam/CriteriosSpam.h"
#include "spam/EvaluacionSpam.h"
#include "spam/Puntuacion.h"
#include "support/ServidorMariaDB.h"

#include <functional>
#include <utility>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

constexpr int numeroPuestos = 4;

class VariosPuestos : public PruebaSpam {
protected:
    void SetUp() override
    {
        PruebaSpam::SetUp();
        ServidorMariaDB& s = ServidorMariaDB::instancia();
        puestos.push_back(datos.get());
        for (int i = 1; i < numeroPuestos; ++i) {
            otros.push_back(std::make_unique<Tmd>());
            otros.back()->abrirServidor(u"QMYSQL"_s, MotorBD::MySQL, u"127.0.0.1"_s, s.puerto(), datos->bd().databaseName(),
                s.usuario(), s.contrasena());
            puestos.push_back(otros.back().get());
        }
        // Each begins a check as the program does, outside any transaction.
        for (Tmd* p : puestos) {
            md = p;
            asegurarTablasPuntuacion();
        }
        md = datos.get();
    }
    void TearDown() override
    {
        md = datos.get();
        otros.clear();
        PruebaSpam::TearDown();
    }

    // Every workstation opens its message's transaction and reads, as a check does before
    // it writes; then each in turn writes and commits, after commits of the others that
    // its reads cannot see. What each writes is told by its number.
    void aLaVez(const std::function<void(int)>& escribir)
    {
        std::vector<std::unique_ptr<Transaccion>> abiertas;
        for (Tmd* p : puestos) {
            md = p;
            abiertas.push_back(std::make_unique<Transaccion>());
            md->consultar(u"select count(*) from criteriosspam"_s).next();
        }
        for (int i = 0; i < numeroPuestos; ++i) {
            md = puestos[i];
            escribir(i);
            abiertas[i]->confirmar();
        }
        // Transactions end in the reverse order of their beginning.
        while (!abiertas.empty())
            abiertas.pop_back();
        md = datos.get();
    }

    std::vector<std::unique_ptr<Tmd>> otros;
    std::vector<Tmd*> puestos;
};
INSTANTIATE_TEST_SUITE_P(Motores, VariosPuestos, ::testing::Values(MotorBD::MySQL),
    [](const ::testing::TestParamInfo<MotorBD>&) { return std::string("MariaDB"); });

TEST_P(VariosPuestos, UnCriterioUnAsuntoYUnaCapturaCadaUno)
{
    const qint64 regla = criterio(u"DESDE"_s, u"promo@oferta.biz"_s);
    aLaVez([&](int i) {
        agregarCriterioSpam(i % 2 ? u"GANE DINERO"_s : u"gane dinero"_s, u"ASUNTO"_s, true, false, true);
        agregarAsuntoConfianza(u"Reunión del lunes"_s, u"ana@ejemplo.es"_s, u"S"_s, QDateTime::currentDateTime());
        // Clocks differ between workstations: the newest catch is the one kept.
        registrarAplicacionRegla(regla, u"<m@x>"_s, u"EXACTA"_s, u"DESDE"_s, u"promo@oferta.biz"_s,
            QDateTime(QDate(2030, 1, 1 + (i + 2) % numeroPuestos), QTime(12, 0)));
    });
    EXPECT_EQ(columna(u"select DATO from criteriosspam where TIPO = 'ASUNTO'"_s), (QStringList{u"gane dinero"_s}));
    EXPECT_EQ(filas(u"asuntoconfianza"_s), 1);
    EXPECT_EQ(filas(u"aplicacionregla"_s), 1);
    EXPECT_EQ(valor(u"select FECHAULTIMA from aplicacionregla"_s).toDateTime(), QDateTime(QDate(2030, 1, 4), QTime(12, 0)));
    EXPECT_TRUE(sucesos().isEmpty()) << sucesos().join(u'\n').toStdString();
}

// A message judged by several workstations is learnt once: the totals and the token
// counts move only for the one whose transaction made its row.
TEST_P(VariosPuestos, UnMensajeSeAprendeUnaVez)
{
    TDatosEmail m;
    m.ID = u"<uno@x>"_s;
    m.DESDE = u"promo@oferta.biz"_s;
    m.ASUNTO = u"Gane dinero"_s;
    m.CONTENIDO1 = u"casino gratis"_s;
    const qint64 casino = claveToken(u"casino"_s);
    const auto cuenta = [&](const char* columna) {
        return valor(u"select %1 from puntuaciontokens where CLAVE = ?"_s.arg(QLatin1String(columna)), {casino}).toLongLong();
    };
    struct Caso {
        const char* nombre;
        std::function<bool(int)> spam; // each workstation's judgement
        qint64 spamTotal, correctosTotal;
    };
    const Caso casos[] = {
        {"all the same", [](int) { return true; }, 1, 0},
        // The last judgement stands, and the ones before it were taken back.
        {"changes of mind", [](int i) { return i % 2 == 0; }, 0, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        datos->ejecutar(u"delete from puntuacionaprendidos"_s);
        datos->ejecutar(u"delete from puntuaciontokens"_s);
        int aprendidos = 0;
        aLaVez([&](int i) {
            if (aprenderPuntuacionOLanzar(m, c.spam(i)))
                ++aprendidos;
        });
        EXPECT_EQ(filas(u"puntuacionaprendidos"_s), 1);
        const TotalesPuntuacion t = totalesPuntuacion();
        EXPECT_EQ(t.spam, c.spamTotal);
        EXPECT_EQ(t.correctos, c.correctosTotal);
        EXPECT_EQ(cuenta("SPAM"), c.spamTotal);
        EXPECT_EQ(cuenta("CORRECTO"), c.correctosTotal);
        int cambios = 1;
        for (int i = 1; i < numeroPuestos; ++i)
            cambios += c.spam(i) != c.spam(i - 1);
        EXPECT_EQ(aprendidos, cambios);
    }
}

} // namespace
