#include "check/SesionCorreo.h"
#include "core/IPOrigen.h"

#include <gtest/gtest.h>

namespace {

struct CasoIP {
    const char* nombre;
    QStringList lineas;
    QString ip;
    // Some group is a public address: the value may become a criterion.
    bool publica = false;
};

class IPOrigen : public ::testing::TestWithParam<CasoIP> {};

TEST_P(IPOrigen, juntaLosGruposQueEmpiezanPorDigito)
{
    const QString ip = obtenerIPOrigen(GetParam().lineas);
    EXPECT_EQ(ip, GetParam().ip);
    EXPECT_EQ(ipConDireccionPublica(ip, GetParam().lineas), GetParam().publica);
}

// Local relays in front: the outside server on a continuation line, then two local hops.
const QStringList cadenaPlegada{
    "Received: from localhost (localhost [127.0.0.1])",
    "\tby mx.local (Postfix) with ESMTP id 4F1",
    "Received: from mx.local ([127.0.0.1])",
    "\tby localhost (amavisd-new, port 10024) with ESMTP id 2C7",
    "Received: from mail.remoto.example",
    "\t(mail.remoto.example [81.45.12.9])",
    "\tby mx.local (Postfix) with ESMTP id 9A3",
    "Subject: x"};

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
        // A folded header is read whole: its continuation lines count.
        CasoIP{"continuacionCuenta", {"Received: from a by b", "\tfrom c [10.0.0.4]", " (10.0.0.5)", "X: [10.0.0.6]"},
            "10.0.0.410.0.0.5"},
        CasoIP{"plegadaConLaDeFueraEnLaContinuacion", cadenaPlegada, "127.0.0.1127.0.0.181.45.12.9", true},
        CasoIP{"soloBucleLocal", {"Received: from localhost (localhost [127.0.0.1])", "\tby mx.local (Postfix)",
                                     "Received: from mx.local ([127.0.0.1]) by localhost"}, "127.0.0.1127.0.0.1"},
        CasoIP{"soloPrivadas",
            {"Received: from pc1 (pc1.lan [192.168.1.20]) by gw.lan", "Received: from gw.lan (gw.lan [10.0.0.1])",
                "\tby mx.lan (8.15.2/8.15.2) with ESMTP", "Received: from nat (nat [100.64.7.1]) by mx (172.16.0.9)"},
            "192.168.1.2010.0.0.18.15.2/8.15.2100.64.7.1172.16.0.9"},
        CasoIP{"ipv6Publica", {"Received: from AM6PR01MB1234.prod.example (2603:10a6:20b:1::12) by", "\tAM6PR01MB5678 with HTTPS"},
            "2603:10a6:20b:1::12", true},
        CasoIP{"ipv6Documentacion", {"Received: from a (a [2001:db8::25]) by b"}, "2001:db8::25"},
        CasoIP{"mixta",
            {"Received: from mail.remoto.example (mail.remoto.example [81.45.12.9]) by gw (8.15.2/8.15.2)",
                "Received: from gw (gw.lan [172.16.5.4]) by mx", "Received: from localhost ([127.0.0.1])"},
            "81.45.12.98.15.2/8.15.2172.16.5.4127.0.0.1", true},
        CasoIP{"conPuerto", {"Received: from a ([81.45.12.9]:4123 helo=a) by b"}, "81.45.12.9", true},
        // Hostile lines: unclosed groups nested without end, and more groups than any column keeps.
        // Each is cut at the limit at once, in time and memory linear in the line.
        CasoIP{"anidadosSinCierre40KB", {"Received: " + QString(QStringLiteral("[1")).repeated(20000)},
            QString(QStringLiteral("1[")).repeated(125)},
        CasoIP{"anidadosSinCierre120KB", {"Received: " + QString(QStringLiteral("(1")).repeated(60000) + "]"},
            QString(QStringLiteral("1(")).repeated(125)},
        CasoIP{"muchosGruposCerrados", QStringList(100, QStringLiteral("Received: from x [10.0.0.1]")),
            QString(QStringLiteral("10.0.0.1")).repeated(32).left(250)}),
    [](const ::testing::TestParamInfo<CasoIP>& i) { return std::string(i.param.nombre); });

// A value read before folded lines counted (another workstation, an older row) lacks the
// outside address that its header holds: it is still only the local hops.
TEST(IPOrigenPublica, soloLaQueEstaEnElValor)
{
    EXPECT_FALSE(ipConDireccionPublica(QStringLiteral("127.0.0.1127.0.0.1"), cadenaPlegada));
    EXPECT_FALSE(ipConDireccionPublica(QStringLiteral("81.45.12.9"), {}));
    EXPECT_TRUE(ipConDireccionPublica(QStringLiteral("81.45.12.9"), lineasDeDetalle(cadenaPlegada.join(QStringLiteral("\r\n")))));
}

TEST(DireccionPublica, rangosReservados)
{
    const std::pair<const char*, bool> casos[] = {{"81.45.12.9", true}, {"172.32.0.1", true}, {"100.128.0.1", true},
        {"2603:10a6:20b:1::12", true}, {"0:0:0:0:0:ffff:81.45.12.9", true}, {"81.45.12.9:25", true},
        // Not an address as a mail server writes one.
        {"8.13.8/8.13.8", false}, {"10.1", false}, {"010.0.0.1", false}, {"1.2.3.4.5", false}, {"", false},
        {"127.0.0.1", false}, {"0.0.0.0", false}, {"0.1.2.3", false}, {"10.2.3.4", false}, {"172.16.0.1", false},
        {"172.31.255.1", false}, {"192.168.0.1", false}, {"100.64.0.1", false}, {"169.254.10.1", false},
        {"192.0.0.9", false}, {"192.0.2.1", false}, {"198.51.100.1", false}, {"203.0.113.1", false}, {"198.18.0.1", false},
        {"224.0.0.5", false}, {"240.0.0.1", false}, {"255.255.255.255", false},
        {"::1", false}, {"0:0:0:0:0:0:0:1", false}, {"::", false}, {"fe80::1", false}, {"fd12:3456::1", false},
        {"fec0::1", false}, {"ff02::1", false}, {"2001:db8::1", false}, {"3fff::1", false}, {"100::1", false},
        {"0:0:0:0:0:ffff:10.0.0.1", false}, {"64:ff9b::1.2.3.4", false}};
    for (const auto& [texto, publica] : casos) {
        const QHostAddress d = direccionDelGrupo(QString::fromLatin1(texto));
        EXPECT_EQ(!d.isNull() && direccionPublica(d), publica) << texto;
    }
}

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
