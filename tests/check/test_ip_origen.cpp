#include "check/SesionCorreo.h"

#include <gtest/gtest.h>

namespace {

struct CasoIP {
    const char* nombre;
    QStringList lineas;
    QString ip;
};

class IPOrigen : public ::testing::TestWithParam<CasoIP> {};

TEST_P(IPOrigen, juntaLosGruposQueEmpiezanPorDigito)
{
    EXPECT_EQ(obtenerIPOrigen(GetParam().lineas), GetParam().ip);
}

INSTANTIATE_TEST_SUITE_P(Casos, IPOrigen,
    ::testing::Values(
        CasoIP{"unaLinea", {"Received: from relay (relay [192.0.2.7]) by mx"}, "192.0.2.7"},
        CasoIP{"dosLineasSinSeparador",
            {"Received: from a (a [192.0.2.7]) by mx", "Subject: x", "Received: from b (b [198.51.100.3]) by mx"},
            "192.0.2.7198.51.100.3"},
        CasoIP{"parentesis", {"Received: by mx (8.13.8/8.13.8) id x"}, "8.13.8/8.13.8"},
        CasoIP{"sinDigitoTrasApertura", {"Received: from relay (relay [mx.example]) by (x)"}, ""},
        CasoIP{"corcheteSinCierre", {"Received: from x [10.0.0.1 por aqui"}, "10.0.0.1 por aqui"},
        CasoIP{"mayusculas", {"RECEIVED: from x [10.0.0.2]"}, "10.0.0.2"},
        CasoIP{"enMedioDeLinea", {"X-Old-Received: from x [10.0.0.3]"}, "10.0.0.3"},
        CasoIP{"otraCabeceraNoCuenta", {"X-Originating-IP: [10.9.9.9]"}, ""},
        // The nested group is found again by itself.
        CasoIP{"anidados", {"Received: (1 [2]) x"}, "1 [2]2"},
        CasoIP{"aperturaAlFinal", {"Received: from x ["}, ""},
        // Folded continuation lines are separate lines without "received:".
        CasoIP{"continuacionNoCuenta", {"Received: from a by b", "\tfrom c [10.0.0.4]"}, ""},
        // Hostile lines: unclosed groups nested without end, and more groups than any column keeps.
        // Each is cut at the limit at once, in time and memory linear in the line.
        CasoIP{"anidadosSinCierre40KB", {"Received: " + QString(QStringLiteral("[1")).repeated(20000)},
            QString(QStringLiteral("1[")).repeated(125)},
        CasoIP{"anidadosSinCierre120KB", {"Received: " + QString(QStringLiteral("(1")).repeated(60000) + "]"},
            QString(QStringLiteral("1(")).repeated(125)},
        CasoIP{"muchosGruposCerrados", QStringList(100, QStringLiteral("Received: from x [10.0.0.1]")),
            QString(QStringLiteral("10.0.0.1")).repeated(32).left(250)}),
    [](const ::testing::TestParamInfo<CasoIP>& i) { return std::string(i.param.nombre); });

TEST(IdentificadorCompuesto, numeroFechaDesdeAsuntoIPSinSeparadores)
{
    TDatosEmail d;
    d.NUMERO = 4;
    d.FECHA = QDateTime(QDate(2010, 6, 21), QTime(23, 59));
    d.DESDE = QStringLiteral("a@ejemplo.es");
    d.ASUNTO = QStringLiteral("S");
    d.IP = QStringLiteral("192.0.2.7");
    EXPECT_EQ(identificadorCompuesto(d), QStringLiteral("421/06/2010a@ejemplo.esS192.0.2.7"));

    // A record whose date was never read keeps the zero date in its identifier.
    d.FECHA = QDateTime();
    d.NUMERO = 12;
    EXPECT_EQ(identificadorCompuesto(d), QStringLiteral("1230/12/1899a@ejemplo.esS192.0.2.7"));
}

} // namespace
