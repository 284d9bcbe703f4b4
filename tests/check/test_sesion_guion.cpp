// Faults a real server will not show on demand, against a scripted POP3 server.
#include "check/SesionCorreo.h"
#include "core/Errores.h"
#include "support/EntornoPrueba.h"
#include "support/InterfazPrueba.h"
#include "support/ServidorPOP3Guion.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Greeting, no CAPA, USER and PASS accepted.
QByteArrayList entrada()
{
    return {"S: +OK listo", "C: CAPA", "S: -ERR no", "C: USER ana", "S: +OK", "C: PASS clave-Guion", "S: +OK dentro"};
}

const QByteArrayList cabeceraTop{"C: TOP 1 0", "S: +OK", "S: Received: from x (x [192.0.2.9]) by y",
    "S: Subject: Desde TOP", "S: From: Eva <eva@x.es>", "S: ", "S: ."};

class SesionGuion : public PruebaBD {
protected:
    void SetUp() override
    {
        PruebaBD::SetUp();
        configuracion.logInfoNoImportante = true;
        configuracion.logErroresImportante = true;
        configuracion.logErroresNoImportante = true;
        sesion.IdPOP31.establecerTiempoEspera(300);
    }
    QStringList registro() const { return columna(QStringLiteral("select TEXTO from log order by ID")); }
    QStringList errores() const { return columna(QStringLiteral("select TEXTO from log where TIPO = 'Error' order by ID")); }
    void conectar(const ServidorPOP3Guion& s)
    {
        sesion.conectarServidor(s.servidor(), QStringLiteral("ana"), QStringLiteral("clave-Guion"));
    }

    InterfazPrueba interfaz;
    SesionCorreo sesion;
};

TEST_P(SesionGuion, sinTopLaCabeceraSeLeeConRetr)
{
    ServidorPOP3Guion s({entrada()
        + QByteArrayList{"C: TOP 1 0", "S: -ERR TOP no disponible", "C: RETR 1", "S: +OK", "S: Subject: Sin TOP",
            "S: From: eva@x.es", "S: Message-Id: <m1@x>", "S: ", "S: ..linea", "S: .", "C: LIST 1", "S: +OK 1 321",
            "C: QUIT", "S: +OK adios"}});
    conectar(s);
    ASSERT_TRUE(sesion.IdPOP31.conectado());
    const TDatosEmail d = sesion.leerMensaje(1, QStringLiteral("ana@x.es"));
    EXPECT_EQ(d.ASUNTO, QStringLiteral("Sin TOP"));
    EXPECT_EQ(d.DESDE, QStringLiteral("eva@x.es"));
    EXPECT_EQ(d.TAMANO, 321);
    EXPECT_EQ(d.ID, QStringLiteral("<m1@x>"));
    EXPECT_EQ(d.DETALLE, QStringLiteral("Subject: Sin TOP\r\nFrom: eva@x.es\r\nMessage-Id: <m1@x>\r\n"));
    sesion.IdPOP31.desconectar();
    EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
    EXPECT_TRUE(errores().isEmpty());
}

TEST_P(SesionGuion, sinDescargasSoloTopYList)
{
    // A RETR would break the script.
    ServidorPOP3Guion s({entrada() + cabeceraTop + QByteArrayList{"C: LIST 1", "S: +OK 1 99", "C: QUIT", "S: +OK"}});
    conectar(s);
    const TDatosEmail d = sesion.leerMensaje(1, QStringLiteral("ana@x.es"));
    EXPECT_EQ(d.ASUNTO, QStringLiteral("Desde TOP"));
    EXPECT_EQ(d.remitente, QStringLiteral("Eva <eva@x.es>"));
    EXPECT_EQ(d.IP, QStringLiteral("192.0.2.9"));
    EXPECT_EQ(d.TAMANO, 99);
    sesion.IdPOP31.desconectar();
    EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
}

TEST_P(SesionGuion, respuestasNegativasDejanValoresVacios)
{
    configuracion.descargarAdjuntos = true;
    configuracion.descargarContenido = true;
    ServidorPOP3Guion s({entrada() + cabeceraTop
        + QByteArrayList{"C: LIST 1", "S: -ERR no", "C: RETR 1", "S: -ERR no", "C: TOP 2 0", "S: +OK", "S: Subject: Dos",
            "S: ", "S: .", "C: LIST 2", "S: +OK 2", "C: RETR 2", "S: -ERR no", "C: QUIT", "S: +OK"}});
    conectar(s);
    const TDatosEmail uno = sesion.leerMensaje(1, QStringLiteral("ana@x.es"));
    // The refused RETR leaves the header read by TOP in place.
    EXPECT_EQ(uno.ASUNTO, QStringLiteral("Desde TOP"));
    EXPECT_EQ(uno.TAMANO, -1);
    EXPECT_EQ(uno.IP, QStringLiteral("192.0.2.9"));
    EXPECT_TRUE(uno.DETALLE.startsWith(QStringLiteral("Received: ")));
    EXPECT_TRUE(uno.CONTENIDO1.isEmpty() && uno.ADJUNTO.isEmpty());
    // A LIST answer without a size.
    EXPECT_EQ(sesion.leerMensaje(2, QStringLiteral("ana@x.es")).TAMANO, -1);
    EXPECT_TRUE(sesion.IdPOP31.conectado());
    sesion.IdPOP31.desconectar();
    EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
    EXPECT_TRUE(errores().isEmpty()) << errores().join('\n').toStdString();
}

TEST_P(SesionGuion, conexionCortadaOSilencioEnMedioDelRetr)
{
    configuracion.descargarContenido = true;
    for (const QByteArray& final : {QByteArray("CERRAR"), QByteArray("SILENCIO")}) {
        SCOPED_TRACE(final.toStdString());
        ServidorPOP3Guion s({entrada() + cabeceraTop
            + QByteArrayList{"C: LIST 1", "S: +OK 1 500", "C: RETR 1", "S: +OK", "S: Subject: Desde TOP", "S: ", "S: a medias", final}});
        conectar(s);
        const TDatosEmail d = sesion.leerMensaje(1, QStringLiteral("ana@x.es"));
        EXPECT_EQ(d.ASUNTO, QStringLiteral("Desde TOP"));
        EXPECT_EQ(d.TAMANO, 500);
        EXPECT_EQ(d.IP, QStringLiteral("192.0.2.9"));
        EXPECT_TRUE(d.CONTENIDO1.isEmpty());
        EXPECT_EQ(d.ID, QStringLiteral("1") + QDate(1899, 12, 30).toString(QStringLiteral("dd/MM/yyyy"))
                + QStringLiteral("eva@x.esDesde TOP192.0.2.9"));
        const QString clase = final == "CERRAR" ? QStringLiteral("ErrorConexion") : QStringLiteral("ErrorTiempoAgotado");
        ASSERT_FALSE(errores().isEmpty());
        EXPECT_TRUE(errores().last().startsWith(QStringLiteral("Error al obtener contenido email 1[ana@x.es] ") + clase + QStringLiteral(" : ")))
            << errores().last().toStdString();
        // The session is gone; the next message is read with empty values and no wait.
        EXPECT_FALSE(sesion.IdPOP31.conectado());
        EXPECT_EQ(sesion.leerMensaje(2, QStringLiteral("ana@x.es")).TAMANO, -1);
    }
}

struct CasoConexion {
    const char* nombre;
    QByteArrayList guion;
    QString clase;
};

TEST_P(SesionGuion, fallosAlConectar)
{
    const CasoConexion casos[] = {
        {"silencioDesdeElPrincipio", {"SILENCIO"}, QStringLiteral("ErrorTiempoAgotado")},
        {"saludoNegativo", {"S: -ERR ocupado"}, QStringLiteral("ErrorProtocolo")},
        {"saludoQueNoEsPOP3", {"S: 220 smtp listo"}, QStringLiteral("ErrorProtocolo")},
        {"cierraTrasElSaludo", {"S: +OK", "CERRAR"}, QStringLiteral("ErrorConexion")},
        {"usuarioRechazado", {"S: +OK", "C: CAPA", "S: -ERR", "C: USER ana", "S: -ERR no existe"}, QStringLiteral("ErrorProtocolo")},
        {"claveRechazada", {"S: +OK", "C: CAPA", "S: -ERR", "C: USER ana", "S: +OK", "C: PASS clave-Guion", "S: -ERR [AUTH] mal"},
            QStringLiteral("ErrorProtocolo")},
        // A server that repeats the password in its answer.
        {"claveRepetida", {"S: +OK", "C: CAPA", "S: -ERR", "C: USER ana", "S: +OK", "C: PASS clave-Guion", "S: -ERR clave-Guion no vale"},
            QStringLiteral("ErrorProtocolo")},
        // STLS offered and then refused or broken: never fall back to sending the password in clear.
        {"stlsRechazado", {"S: +OK", "C: CAPA", "S: +OK", "S: USER", "S: STLS", "S: .", "C: STLS", "S: -ERR no"},
            QStringLiteral("ErrorProtocolo")},
        {"stlsRoto", {"S: +OK", "C: CAPA", "S: +OK", "S: STLS", "S: .", "C: STLS", "S: +OK", "S: esto no es TLS"},
            QStringLiteral("ErrorConexion")},
    };
    for (const CasoConexion& c : casos) {
        SCOPED_TRACE(c.nombre);
        ServidorPOP3Guion s({c.guion});
        conectar(s);
        EXPECT_FALSE(sesion.IdPOP31.conectado());
        EXPECT_EQ(interfaz.textoPanel(0), QStringLiteral("Error en la conexión a ") + s.servidor());
        ASSERT_FALSE(errores().isEmpty());
        EXPECT_TRUE(errores().last().startsWith(
            QStringLiteral("Error al conectar a %1[ana] %2 : ").arg(s.servidor(), c.clase)))
            << errores().last().toStdString();
        if (QByteArray(c.nombre).startsWith("stls")) {
            EXPECT_FALSE(s.recibido().contains("USER ana"));
        }
    }
    EXPECT_FALSE(registro().join(' ').contains(QStringLiteral("clave-Guion")));

    sesion.conectarServidor(QStringLiteral("127.0.0.1:pop"), QStringLiteral("ana"), QStringLiteral("clave-Guion"));
    EXPECT_FALSE(sesion.IdPOP31.conectado());
    EXPECT_TRUE(errores().last().startsWith(QStringLiteral("Error al conectar a 127.0.0.1:pop[ana] ErrorConexion : ")));
    // A password with a line break would smuggle a command of its own: nothing is sent.
    ServidorPOP3Guion s({{"S: +OK", "C: CAPA", "S: -ERR"}});
    sesion.conectarServidor(s.servidor(), QStringLiteral("ana"), QStringLiteral("x\r\nDELE 1"));
    EXPECT_FALSE(sesion.IdPOP31.conectado());
    EXPECT_TRUE(s.recibido().isEmpty());
    EXPECT_TRUE(errores().last().endsWith(QStringLiteral("ErrorProtocolo : El usuario o la contraseña contienen saltos de línea")));
}

TEST_P(SesionGuion, statYDeleRespuestasYFallos)
{
    {
        ServidorPOP3Guion s({entrada()
            + QByteArrayList{"C: STAT", "S: +OK 3 900", "C: DELE 2", "S: +OK borrado", "C: DELE 3", "S: -ERR no",
                "C: STAT", "S: -ERR no", "C: STAT", "S: +OK muchos", "C: QUIT", "S: +OK"}});
        conectar(s);
        EXPECT_EQ(sesion.IdPOP31.contarMensajes(), 3);
        EXPECT_TRUE(sesion.IdPOP31.eliminar(2));
        EXPECT_THROW(sesion.IdPOP31.eliminar(3), ErrorProtocolo);
        EXPECT_THROW(sesion.IdPOP31.contarMensajes(), ErrorProtocolo);
        EXPECT_THROW(sesion.IdPOP31.contarMensajes(), ErrorProtocolo);
        EXPECT_TRUE(sesion.IdPOP31.conectado());
        sesion.IdPOP31.desconectar();
        EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
    }
    const std::pair<QByteArray, std::function<void()>> cortes[] = {
        {"STAT", [this] { sesion.IdPOP31.contarMensajes(); }},
        {"DELE 1", [this] { sesion.IdPOP31.eliminar(1); }},
    };
    for (const auto& [orden, llamada] : cortes) {
        for (const QByteArray& final : {QByteArray("CERRAR"), QByteArray("SILENCIO")}) {
            SCOPED_TRACE((orden + " " + final).toStdString());
            ServidorPOP3Guion s({entrada() + QByteArrayList{"C: " + orden, final}});
            conectar(s);
            ASSERT_TRUE(sesion.IdPOP31.conectado());
            if (final == "CERRAR")
                EXPECT_THROW(llamada(), ErrorConexion);
            else
                EXPECT_THROW(llamada(), ErrorTiempoAgotado);
            EXPECT_FALSE(sesion.IdPOP31.conectado());
        }
    }
}

TEST_P(SesionGuion, conectarDeNuevoCierraLaSesionAnterior)
{
    ServidorPOP3Guion s({entrada() + QByteArrayList{"C: DELE 1", "S: +OK", "C: QUIT", "S: +OK"}, entrada()});
    conectar(s);
    EXPECT_TRUE(sesion.IdPOP31.eliminar(1));
    conectar(s);
    EXPECT_TRUE(sesion.IdPOP31.conectado());
    EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
    EXPECT_TRUE(s.recibido().contains("QUIT"));
}

INSTANTIATE_TEST_SUITE_P(SQLite, SesionGuion, ::testing::Values(MotorBD::SQLite),
    [](const ::testing::TestParamInfo<MotorBD>&) { return std::string("SQLite"); });

} // namespace
