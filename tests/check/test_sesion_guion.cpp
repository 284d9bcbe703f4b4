// Faults a real server will not show on demand, against a scripted POP3 server reached
// through the client's socket factory: no port.
#include "check/CopiaPrevia.h"
#include "check/SesionCorreo.h"
#include "core/Errores.h"
#include "core/FicheroIni.h"
#include "MensajesPrueba.h"
#include "support/EntornoPrueba.h"
#include "support/InterfazPrueba.h"
#include "support/ServidorDovecot.h"
#include "support/ServidorPOP3Guion.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>

namespace {

// Each list passed in is the script for one connection, taken in order: the test at 419 passes
// three scripts and connects three times. The Fabrica access mode lets conectar() plug the script
// in through the client's socket factory.
struct Guion : ServidorPOP3Guion {
    explicit Guion(QList<QByteArrayList> guiones)
        : ServidorPOP3Guion(std::move(guiones), Acceso::Fabrica)
    {
    }
};

// The same with the Dovecot harness's throw-away certificate: TLS from the start, or
// from a "TLS" step.
struct GuionTLS : ServidorPOP3Guion {
    // The certificate and key come from the Dovecot harness singleton. The client refuses them
    // until anadirCertificadosCA() is given that harness's certificates, which is what
    // tlsSoloConUnCertificadoVerificado relies on.
    explicit GuionTLS(QList<QByteArrayList> guiones)
        : ServidorPOP3Guion(std::move(guiones), ServidorDovecot::instancia().ficheroCertificados(),
            ServidorDovecot::instancia().ficheroClave(), Acceso::Fabrica)
    {
    }
};

// Greeting, no CAPA, USER and PASS accepted.
QByteArrayList entrada()
{
    // CAPA is refused here, so the client goes straight to USER and PASS. The password in the PASS
    // step must equal conectar()'s default argument, or the script stops matching.
    return {"S: +OK listo", "C: CAPA", "S: -ERR no", "C: USER ana", "S: +OK", "C: PASS clave-Guion", "S: +OK dentro"};
}

// A header-only answer to TOP 1 0. The empty "S: " step ends the header and "S: ." ends the
// answer. Tests expect the address in brackets on the Received line to come back as the record's
// IP.
const QByteArrayList cabeceraTop{"C: TOP 1 0", "S: +OK", "S: Received: from x (x [192.0.2.9]) by y",
    "S: Subject: Desde TOP", "S: From: Eva <eva@x.es>", "S: ", "S: ."};

// Parameterised by MotorBD through INSTANTIATE_TEST_SUITE_P at the end. The log table read by
// registro() and errores() is the one PruebaBD provides.
class SesionGuion : public PruebaBD {
protected:
    // Error and info logging are switched on so failures land as rows in the log table. The 300
    // wait value, which the cancel test treats as milliseconds when it sets 30000, keeps the
    // SILENCIO cases quick.
    void SetUp() override
    {
        PruebaBD::SetUp();
        configuracion.logInfoNoImportante = true;
        configuracion.logErroresImportante = true;
        configuracion.logErroresNoImportante = true;
        sesion.IdPOP31.establecerTiempoEspera(300);
    }
    // Rows come back in ID order, so errores().last() is the newest error logged by the step just
    // run.
    QStringList registro() const { return columna(QStringLiteral("select TEXTO from log order by ID")); }
    QStringList errores() const { return columna(QStringLiteral("select TEXTO from log where TIPO = 'Error' order by ID")); }
    // The factory must be set before conectarServidor(). Otherwise the client would open a real
    // socket instead of reaching the script.
    void conectar(const ServidorPOP3Guion& s, const QString& clave = QStringLiteral("clave-Guion"))
    {
        sesion.IdPOP31.establecerFabricaSocket(s.fabrica());
        sesion.conectarServidor(s.servidor(), QStringLiteral("ana"), clave);
    }

    InterfazPrueba interfaz;
    SesionCorreo sesion;
};

// TOP is refused, so the header has to come from RETR. DETALLE keeps only the header lines, joined
// with CRLF. The dot-stuffed "..linea" belongs to the body and stays out of it. The size 321 comes
// from the LIST answer.
TEST_P(SesionGuion, sinTopLaCabeceraSeLeeConRetr)
{
    Guion s({entrada()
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

// The sender keeps its display name in remitente. The IP is taken from the bracketed address in
// cabeceraTop's Received line.
TEST_P(SesionGuion, sinDescargasSoloTopYList)
{
    // A RETR would break the script.
    Guion s({entrada() + cabeceraTop + QByteArrayList{"C: LIST 1", "S: +OK 1 99", "C: QUIT", "S: +OK"}});
    conectar(s);
    const TDatosEmail d = sesion.leerMensaje(1, QStringLiteral("ana@x.es"));
    EXPECT_EQ(d.ASUNTO, QStringLiteral("Desde TOP"));
    EXPECT_EQ(d.remitente, QStringLiteral("Eva <eva@x.es>"));
    EXPECT_EQ(d.IP, QStringLiteral("192.0.2.9"));
    EXPECT_EQ(d.TAMANO, 99);
    sesion.IdPOP31.desconectar();
    EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
}

// Both download settings are on, so a RETR is asked for. A -ERR is a valid answer, not a transport
// failure: the size falls back to -1 and the session stays connected. Message 2's LIST answer "+OK
// 2" has no size field, so it also yields -1.
TEST_P(SesionGuion, respuestasNegativasDejanValoresVacios)
{
    configuracion.descargarAdjuntos = true;
    configuracion.descargarContenido = true;
    Guion s({entrada() + cabeceraTop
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

// Runs twice, once per way of breaking off the body: CERRAR is expected to log ErrorConexion and
// SILENCIO ErrorTiempoAgotado.
TEST_P(SesionGuion, conexionCortadaOSilencioEnMedioDelRetr)
{
    configuracion.descargarContenido = true;
    for (const QByteArray& final : {QByteArray("CERRAR"), QByteArray("SILENCIO")}) {
        SCOPED_TRACE(final.toStdString());
        Guion s({entrada() + cabeceraTop
            + QByteArrayList{"C: LIST 1", "S: +OK 1 500", "C: RETR 1", "S: +OK", "S: Subject: Desde TOP", "S: ", "S: a medias", final}});
        conectar(s);
        const TDatosEmail d = sesion.leerMensaje(1, QStringLiteral("ana@x.es"));
        EXPECT_EQ(d.ASUNTO, QStringLiteral("Desde TOP"));
        EXPECT_EQ(d.TAMANO, 500);
        EXPECT_EQ(d.IP, QStringLiteral("192.0.2.9"));
        EXPECT_TRUE(d.CONTENIDO1.isEmpty());
        // With no Message-Id in the header, the ID is the message number, the date text built
        // here, the sender, the subject and the IP, run together with no separators.
        EXPECT_EQ(d.ID, QStringLiteral("1") + QDate(1899, 12, 30).toString(QStringLiteral("dd/MM/yyyy"))
                + QStringLiteral("eva@x.esDesde TOP192.0.2.9"));
        const QString clase = final == "CERRAR" ? QStringLiteral("ErrorConexion") : QStringLiteral("ErrorTiempoAgotado");
        ASSERT_FALSE(errores().isEmpty());
        EXPECT_TRUE(errores().last().startsWith(QStringLiteral("Error al obtener contenido email 1[ana@x.es] ") + clase + QStringLiteral(" : ")))
            << errores().last().toStdString();
        // The session is gone; the next message is read with empty values and no wait.
        EXPECT_FALSE(sesion.IdPOP31.conectado());
        // Message 2 is never asked of the dropped session. Its size stays at the -1 default.
        EXPECT_EQ(sesion.leerMensaje(2, QStringLiteral("ana@x.es")).TAMANO, -1);
    }
}

// nombre feeds SCOPED_TRACE, and clase is the exception name expected in the log line after the
// server and user.
struct CasoConexion {
    const char* nombre;
    QByteArrayList guion;
    QString clase;
};

// Every case must leave the client disconnected, show the connection error on panel 0 and log the
// expected class. The checks after the loop read the log of all cases together.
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
        // Answers to PASS that echo the password in other forms.
        {"claveEnRespuestaNoPOP3", {"S: +OK", "C: CAPA", "S: -ERR", "C: USER ana", "S: +OK", "C: PASS clave-Guion",
            "S: ?? PASS clave-Guion no entendido"}, QStringLiteral("ErrorProtocolo")},
        {"claveRepetidaEnMayusculas", {"S: +OK", "C: CAPA", "S: -ERR", "C: USER ana", "S: +OK", "C: PASS clave-Guion",
            "S: -ERR CLAVE-GUION no vale"}, QStringLiteral("ErrorProtocolo")},
        // A greeting that drips or never ends is bounded in time and size.
        {"saludoGoteo", {"GOTEO 20 +OK listo"}, QStringLiteral("ErrorTiempoAgotado")},
        {"saludoSinFin", {"SINFIN +OK listo"}, QStringLiteral("ErrorProtocolo")},
        {"capaSinFin", {"S: +OK", "C: CAPA", "S: +OK", "SINFIN+ USER"}, QStringLiteral("ErrorProtocolo")},
    };
    for (const CasoConexion& c : casos) {
        SCOPED_TRACE(c.nombre);
        Guion s({c.guion});
        conectar(s);
        EXPECT_FALSE(sesion.IdPOP31.conectado());
        EXPECT_EQ(interfaz.textoPanel(0), QStringLiteral("Error en la conexión a ") + s.servidor());
        ASSERT_FALSE(errores().isEmpty());
        EXPECT_TRUE(errores().last().startsWith(
            QStringLiteral("Error al conectar a %1[ana] %2 : ").arg(s.servidor(), c.clase)))
            << errores().last().toStdString();
        // Only the STLS cases check that USER never went out: the password must not follow in
        // clear once STLS failed.
        if (QByteArray(c.nombre).startsWith("stls")) {
            EXPECT_FALSE(s.recibido().contains("USER ana"));
        }
    }
    // The check ignores case because claveRepetidaEnMayusculas echoes the password in capitals. No
    // case may leave it anywhere in the log.
    EXPECT_FALSE(registro().join(' ').contains(QStringLiteral("clave-Guion"), Qt::CaseInsensitive));
    // The echo in a non-POP3 answer is logged with *** in place of the password rather than
    // dropped.
    EXPECT_TRUE(registro().join(' ').contains(QStringLiteral("?? PASS *** no entendido")));

    // The port part of this server text is not a number. The attempt is expected to end in
    // ErrorConexion.
    sesion.conectarServidor(QStringLiteral("127.0.0.1:pop"), QStringLiteral("ana"), QStringLiteral("clave-Guion"));
    EXPECT_FALSE(sesion.IdPOP31.conectado());
    EXPECT_TRUE(errores().last().startsWith(QStringLiteral("Error al conectar a 127.0.0.1:pop[ana] ErrorConexion : ")));
    // A password with a line break would smuggle a command of its own: nothing is sent.
    Guion s({{"S: +OK", "C: CAPA", "S: -ERR"}});
    // The line break in the password is caught before any bytes are written: recibido() stays
    // empty, not even CAPA is sent.
    conectar(s, QStringLiteral("x\r\nDELE 1"));
    EXPECT_FALSE(sesion.IdPOP31.conectado());
    EXPECT_TRUE(s.recibido().isEmpty());
    EXPECT_TRUE(errores().last().endsWith(QStringLiteral("ErrorProtocolo : El usuario o la contraseña contienen saltos de línea")));
}

// One hostile answer per case, each followed by the failure it must end in.
struct CasoHostil {
    const char* nombre;
    QByteArrayList guion; // after the log-in
    QString error;        // the log text up to the failure's message
    QString asunto;       // what the record keeps of the header
    // Expected sinLeer of the record. Only the case that breaks inside the TOP answer, before any
    // header line arrives, expects true.
    bool sinLeer;
};

// Each case feeds an answer that never ends or never speeds up. The expected texts name 1048576
// bytes (1024 * 1024) for the line, header-line and whole-answer limits alike.
TEST_P(SesionGuion, respuestasHostilesAcabanEnSuLimite)
{
    configuracion.descargarContenido = true;
    // A small limit for the whole message keeps the test quick; the others are the program's.
    sesion.IdPOP31.establecerLimiteMensaje(1024 * 1024);
    // Padding for the SINFIN+ steps. The cuerpoSinFin check expects the stored body to start with
    // "cuerpo " followed by these r's.
    const QByteArray relleno(1000, 'r');
    // LIST and RETR up to the blank line after the header. The body cases therefore break after
    // the header was already read from both TOP and RETR.
    const QByteArrayList retr{"C: LIST 1", "S: +OK 1 10", "C: RETR 1", "S: +OK", "S: Subject: Desde TOP", "S: "};
    const QString cabecera = QStringLiteral("Error al obtener encabezado de email 1[ana@x.es] ");
    const QString contenido = QStringLiteral("Error al obtener contenido email 1[ana@x.es] ");
    const CasoHostil casos[] = {
        {"goteoEnLaCabecera", {"C: TOP 1 0", "S: +OK", "GOTEO 20 Subject: gota a gota"},
            cabecera + QStringLiteral("ErrorTiempoAgotado : "), QString(), true},
        {"lineaDeCabeceraSinFin", {"C: TOP 1 0", "S: +OK", "S: Subject: antes", "SINFIN xxxxxxxx"},
            cabecera + QStringLiteral("ErrorRespuestaExcesiva : Una línea de cabecera del servidor POP3 supera 1048576 bytes"),
            QStringLiteral("antes"), false},
        {"topSinPuntoFinal", {"C: TOP 1 0", "S: +OK", "S: Subject: antes", "SINFIN+ X-Relleno: " + relleno},
            cabecera + QStringLiteral("ErrorRespuestaExcesiva : La respuesta del servidor POP3 supera 1048576 bytes"),
            QStringLiteral("antes"), false},
        {"cuerpoSinFin", cabeceraTop + retr + QByteArrayList{"SINFIN+ cuerpo " + relleno},
            contenido + QStringLiteral("ErrorRespuestaExcesiva : La respuesta del servidor POP3 supera 1048576 bytes"),
            QStringLiteral("Desde TOP"), false},
        {"lineaDeCuerpoSinFin", cabeceraTop + retr + QByteArrayList{"SINFIN cuerpo"},
            contenido + QStringLiteral("ErrorRespuestaExcesiva : Una línea del servidor POP3 supera 1048576 bytes"),
            QStringLiteral("Desde TOP"), false},
        {"goteoEnElCuerpo", cabeceraTop + retr + QByteArrayList{"GOTEO 20 cuerpo"},
            contenido + QStringLiteral("ErrorTiempoAgotado : "), QStringLiteral("Desde TOP"), false},
    };
    for (const CasoHostil& c : casos) {
        SCOPED_TRACE(c.nombre);
        Guion s({entrada() + c.guion});
        conectar(s);
        ASSERT_TRUE(sesion.IdPOP31.conectado());
        // The server would go on for ever: coming back at all, with the error of the
        // limit that was reached, is the point.
        const TDatosEmail d = sesion.leerMensaje(1, QStringLiteral("ana@x.es"));
        // Hitting a limit leaves unread data on the socket, so the session is expected to be
        // closed rather than reused.
        EXPECT_FALSE(sesion.IdPOP31.conectado()) << "the rest of the answer is still on its way";
        ASSERT_FALSE(errores().isEmpty());
        EXPECT_TRUE(errores().last().startsWith(c.error)) << errores().last().toStdString();
        EXPECT_EQ(d.ASUNTO, c.asunto);
        EXPECT_EQ(d.sinLeer, c.sinLeer);
        // Whatever was read before the failure is stored, but never beyond limiteTextoGuardado.
        EXPECT_LE(d.CONTENIDO1.size(), limiteTextoGuardado);
        if (QByteArray(c.nombre) == "cuerpoSinFin") {
            EXPECT_TRUE(d.CONTENIDO1.startsWith(QStringLiteral("cuerpo rrr"))) << "recorded as far as it was read";
        }
    }
}

// A message nested 1500 MIME levels deep. The client is expected to give up on the structure and
// mark it in ADJUNTO rather than recurse.
TEST_P(SesionGuion, estructuraProfundaMarcadaEnAdjunto)
{
    configuracion.descargarAdjuntos = true;
    const QByteArray anidado = MensajesPrueba::anidado(1500);
    QByteArrayList top{"C: TOP 1 0", "S: +OK"};
    QByteArrayList retr{"C: LIST 1", "S: +OK 1 10", "C: RETR 1", "S: +OK"};
    bool enCabecera = true;
    for (const QByteArray& linea : anidado.split('\n')) {
        // Lines starting with '.' get an extra '.' for POP3 dot-stuffing. The CR left by splitting
        // CRLF text on '\n' is removed, because each script step is one line without its ending.
        const QByteArray l = "S: " + (linea.startsWith('.') ? "." + linea : linea).chopped(linea.endsWith('\r') ? 1 : 0);
        if (enCabecera)
            top << l;
        // The first empty line is still added to top before this turns false. TOP therefore gets
        // the header plus the separating blank line, and retr gets everything.
        enCabecera = enCabecera && l != "S: ";
        retr << l;
    }
    Guion s({entrada() + top + QByteArrayList{"S: ."} + retr + QByteArrayList{"S: .", "C: QUIT", "S: +OK"}});
    conectar(s);
    const TDatosEmail d = sesion.leerMensaje(1, QStringLiteral("ana@x.es"));
    EXPECT_EQ(d.ADJUNTO, QStringLiteral("(estructura MIME demasiado profunda)"));
    sesion.IdPOP31.desconectar();
    EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
}

// Each wait is 300 ms, yet the whole body takes about a second. The test shows the wait limit does
// not bound the whole transfer while data keeps arriving.
TEST_P(SesionGuion, unEnlaceLentoTraeElMensajeEntero)
{
    configuracion.descargarContenido = true;
    // 25 lines of 4000 bytes over a second: far longer than one wait, yet always moving.
    Guion s({entrada() + QByteArrayList{"C: TOP 1 0", "S: +OK", "S: Subject: Lento", "S: ", "S: ."}
        + QByteArrayList{"C: LIST 1", "S: +OK 1 100000", "C: RETR 1", "S: +OK", "S: Subject: Lento", "S: ",
            "LENTO 40 25 " + QByteArray(4000, 'y'), "S: .", "C: QUIT", "S: +OK"}});
    conectar(s);
    QElapsedTimer reloj;
    reloj.start();
    const TDatosEmail d = sesion.leerMensaje(1, QStringLiteral("ana@x.es"));
    // 3 * 300 = 900 ms: the read took longer than three waits and still neither timed out nor
    // disconnected.
    EXPECT_GT(reloj.elapsed(), 3 * sesion.IdPOP31.tiempoEspera());
    // One CRLF per LENTO line, so 25 means every slow line arrived.
    EXPECT_EQ(d.CONTENIDO1.count(QStringLiteral("\r\n")), 25);
    EXPECT_TRUE(sesion.IdPOP31.conectado());
    sesion.IdPOP31.desconectar();
    EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
    EXPECT_TRUE(errores().isEmpty()) << errores().join('\n').toStdString();
}

TEST_P(SesionGuion, sinSTLSNoSeEnviaLaContrasena)
{
    // Two ways of not offering STLS: CAPA refused, or a CAPA list without STLS.
    const QByteArrayList sinSTLS[] = {{"S: +OK", "C: CAPA", "S: -ERR"}, {"S: +OK", "C: CAPA", "S: +OK", "S: USER", "S: ."}};
    // Asked for by the settings.
    configuracion.exigirTLS = true;
    for (const QByteArrayList& guion : sinSTLS) {
        Guion s({guion});
        conectar(s);
        EXPECT_FALSE(sesion.IdPOP31.conectado());
        EXPECT_FALSE(s.recibido().contains("USER ana"));
        EXPECT_EQ(errores().last(), QStringLiteral("Error al conectar a %1[ana] ErrorProtocolo : El servidor POP3 no ofrece "
                                                   "TLS y se exige TLS: no se envía la contraseña sin cifrar")
                                        .arg(s.servidor()));
    }
    // A server that offered STLS before is refused whatever the setting: the offer may
    // have been taken out on the way.
    configuracion.exigirTLS = false;
    for (const QByteArrayList& guion : sinSTLS) {
        Guion s({guion});
        // Marks the server in the INI section of servers seen with STLS, keyed by
        // identificarServidor(). That mark alone makes the client refuse to send the password in
        // clear.
        escribirINIBooleano(SesionCorreo::seccionServidoresTLS, ClientePOP3::identificarServidor(s.servidor()), true);
        conectar(s);
        EXPECT_FALSE(sesion.IdPOP31.conectado());
        EXPECT_FALSE(s.recibido().contains("USER ana"));
        EXPECT_EQ(errores().last(), QStringLiteral("Error al conectar a %1[ana] ErrorProtocolo : El servidor POP3 ofrecía "
                                                   "STLS y ya no lo ofrece: no se envía la contraseña sin cifrar")
                                        .arg(s.servidor()));
    }
    // Plain servers never seen with STLS keep working by default.
    Guion s({entrada()});
    conectar(s);
    EXPECT_TRUE(sesion.IdPOP31.conectado());
    EXPECT_FALSE(SesionCorreo::ofrecioSTLS(s.servidor()));
    // identificarServidor() trims, lower-cases and appends 110 when no port is given.
    EXPECT_EQ(ClientePOP3::identificarServidor(QStringLiteral(" POP.Ejemplo.ES ")), QStringLiteral("pop.ejemplo.es:110"));
    // Brackets around an IPv6 address are dropped and the given port kept.
    EXPECT_EQ(ClientePOP3::identificarServidor(QStringLiteral("[::1]:995")), QStringLiteral("::1:995"));
}

TEST_P(SesionGuion, tlsSoloConUnCertificadoVerificado)
{
    // PIPELINING is offered only before TLS. The verified case below expects the CAPA asked under
    // TLS to replace this list, so canaliza() ends up false.
    const QByteArrayList stls{"S: +OK listo", "C: CAPA", "S: +OK", "S: STLS", "S: USER", "S: PIPELINING", "S: .", "C: STLS",
        "S: +OK", "TLS"};
    // A certificate the client cannot verify ends the session before anything else is sent.
    const struct {
        const char* nombre;
        QByteArrayList guion;
    } noVerificados[] = {
        {"desde el principio", {"S: +OK listo"}},
        {"tras STLS", stls},
    };
    // Both cases fail at certificate verification. The harness's certificate is not trusted until
    // anadirCertificadosCA() runs below, so USER is never sent.
    for (const auto& c : noVerificados) {
        SCOPED_TRACE(c.nombre);
        GuionTLS s({c.guion});
        conectar(s);
        EXPECT_FALSE(sesion.IdPOP31.conectado());
        EXPECT_EQ(sesion.motivoFallo, ClientePOP3::motivoCertificado);
        EXPECT_FALSE(s.recibido().contains("USER ana"));
        ASSERT_FALSE(errores().isEmpty());
        EXPECT_TRUE(errores().last().startsWith(QStringLiteral("Error al conectar a %1[ana] ErrorConexion : ").arg(s.servidor())))
            << errores().last().toStdString();
    }
    // Verified: what was offered before TLS is asked again under it (PIPELINING is gone),
    // and the server is remembered as one that offers STLS.
    sesion.IdPOP31.anadirCertificadosCA(ServidorDovecot::instancia().certificados());
    GuionTLS s({stls
        + QByteArrayList{"C: CAPA", "S: +OK", "S: USER", "S: .", "C: USER ana", "S: +OK", "C: PASS clave-Guion", "S: +OK dentro",
            "C: QUIT", "S: +OK"}});
    conectar(s);
    ASSERT_TRUE(sesion.IdPOP31.conectado()) << s.errores().toStdString() << errores().join('\n').toStdString();
    EXPECT_TRUE(sesion.IdPOP31.cifrado());
    EXPECT_TRUE(sesion.IdPOP31.negocioSTLS());
    EXPECT_FALSE(sesion.IdPOP31.canaliza());
    EXPECT_TRUE(SesionCorreo::ofrecioSTLS(s.servidor()));
    sesion.IdPOP31.desconectar();
    EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
}

// STAT parses the count from "+OK 3 900". DELE 3's -ERR, STAT's -ERR and the non-numeric "+OK
// muchos" each throw ErrorProtocolo, but none of them closes the session.
TEST_P(SesionGuion, statYDeleRespuestasYFallos)
{
    {
        Guion s({entrada()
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
    // The commands are paired with the calls that send them, so each one is cut off both by CERRAR
    // and by SILENCIO.
    const std::pair<QByteArray, std::function<void()>> cortes[] = {
        {"STAT", [this] { sesion.IdPOP31.contarMensajes(); }},
        {"DELE 1", [this] { sesion.IdPOP31.eliminar(1); }},
    };
    for (const auto& [orden, llamada] : cortes) {
        for (const QByteArray& final : {QByteArray("CERRAR"), QByteArray("SILENCIO")}) {
            SCOPED_TRACE((orden + " " + final).toStdString());
            Guion s({entrada() + QByteArrayList{"C: " + orden, final}});
            conectar(s);
            ASSERT_TRUE(sesion.IdPOP31.conectado());
            // A closed connection and a silent one must surface as different exception types.
            // Either way the client is expected to disconnect.
            if (final == "CERRAR")
                EXPECT_THROW(llamada(), ErrorConexion);
            else
                EXPECT_THROW(llamada(), ErrorTiempoAgotado);
            EXPECT_FALSE(sesion.IdPOP31.conectado());
        }
    }
}

// The three scripts serve the three conectar() calls. The first script has no QUIT step, so an
// empty s.errores() shows the pending DELE was never committed by one. The second has one, sent
// when the third conectar() replaces that session.
TEST_P(SesionGuion, conectarDeNuevoCierraLaSesionAnteriorSinConfirmarSusBorrados)
{
    // Only terminarSesion() confirms a deletion: a session left behind with one is dropped.
    Guion s({entrada() + QByteArrayList{"C: DELE 1", "S: +OK", "SILENCIO"}, entrada() + QByteArrayList{"C: QUIT", "S: +OK"},
        entrada()});
    conectar(s);
    EXPECT_TRUE(sesion.IdPOP31.eliminar(1));
    EXPECT_EQ(sesion.IdPOP31.borradosPendientes(), 1);
    conectar(s);
    EXPECT_TRUE(sesion.IdPOP31.conectado());
    EXPECT_EQ(sesion.IdPOP31.borradosPendientes(), 0);
    // With nothing deleted in it, a session ends politely.
    conectar(s);
    EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
    // Exactly one QUIT: only the second session, which deleted nothing, was ended politely.
    EXPECT_EQ(s.recibido().count("QUIT"), 1);
}

// Greeting, CAPA offering PIPELINING, USER and PASS accepted.
QByteArrayList entradaCanalizada()
{
    // CAPA offers PIPELINING here, which the pipelined tests need for canaliza() to be true.
    return {"S: +OK listo", "C: CAPA", "S: +OK", "S: USER", "S: PIPELINING", "S: .", "C: USER ana", "S: +OK", "C: PASS clave-Guion",
        "S: +OK dentro"};
}

// The commands for messages 1 and 2 all arrive before any answer: a client that waited
// for each answer would leave this server waiting too.
const QByteArrayList cuatroOrdenes{"C: TOP 1 0", "C: LIST 1", "C: TOP 2 0", "C: LIST 2"};
// The TOP answer for message 1 followed by its LIST answer, in the order cuatroOrdenes asks for
// them.
const QByteArrayList respuestasUno{"S: +OK", "S: Subject: Uno", "S: From: eva@x.es", "S: ", "S: .", "S: +OK 1 101"};
const QByteArrayList respuestasDos{"S: +OK", "S: Subject: Dos", "S: ", "S: .", "S: +OK 2 202"};

// Only the offer of PIPELINING turns canalization on. The lower-case "pipelining" in the third
// case shows the capability name is matched without regard to case.
TEST_P(SesionGuion, soloCanalizaQuienLoOfrece)
{
    const struct {
        const char* nombre;
        QByteArrayList capa;
        bool canaliza;
    } casos[] = {
        {"capaRechazado", {"S: -ERR no"}, false},
        {"sinPipelining", {"S: +OK", "S: USER", "S: TOP", "S: ."}, false},
        {"conPipelining", {"S: +OK", "S: USER", "S: pipelining", "S: ."}, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Guion s({QByteArrayList{"S: +OK listo", "C: CAPA"} + c.capa
            + QByteArrayList{"C: USER ana", "S: +OK", "C: PASS clave-Guion", "S: +OK dentro", "C: QUIT", "S: +OK"}});
        conectar(s);
        ASSERT_TRUE(sesion.IdPOP31.conectado());
        EXPECT_EQ(sesion.IdPOP31.canaliza(), c.canaliza);
        sesion.IdPOP31.desconectar();
        EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
    }
}

// Passing 2 as the third argument makes all four commands go out before the first answer is read.
// DELE 1 follows message 1's read, so the script puts it after both sets of answers, and message 2
// must be served from the answers already received.
TEST_P(SesionGuion, canalizadaLaSiguienteEsperaSuTurnoAunqueSeBorreAntes)
{
    // Message 2 is asked for with message 1; DELE 1 comes after its answers, which are
    // kept for when message 2 is read.
    Guion s({entradaCanalizada() + cuatroOrdenes + respuestasUno + respuestasDos
        + QByteArrayList{"C: DELE 1", "S: +OK borrado", "C: QUIT", "S: +OK"}});
    conectar(s);
    ASSERT_TRUE(sesion.IdPOP31.canaliza());
    const TDatosEmail uno = sesion.leerMensaje(1, QStringLiteral("ana@x.es"), 2);
    EXPECT_EQ(uno.ASUNTO, QStringLiteral("Uno"));
    EXPECT_EQ(uno.TAMANO, 101);
    EXPECT_TRUE(sesion.IdPOP31.eliminar(1));
    const TDatosEmail dos = sesion.leerMensaje(2, QStringLiteral("ana@x.es"));
    EXPECT_EQ(dos.ASUNTO, QStringLiteral("Dos"));
    EXPECT_EQ(dos.TAMANO, 202);
    sesion.IdPOP31.desconectar();
    EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
    EXPECT_TRUE(errores().isEmpty()) << errores().join('\n').toStdString();
}

// In both cases the client gets a line that fits another command's answer. It is expected to drop
// the session and record a failure that says so.
TEST_P(SesionGuion, respuestasFueraDeTurnoTerminanLaSesion)
{
    const struct {
        const char* nombre;
        QByteArrayList guion; // after the log-in
    } casos[] = {
        // A pipelining server that answers LIST 2 where LIST 1 was due.
        {"LIST de otro mensaje", cuatroOrdenes + QByteArrayList{"S: +OK", "S: Subject: Uno", "S: ", "S: .", "S: +OK 2 202", "SILENCIO"}},
        // A status line where a message's header was due: the answer of another command.
        {"cabecera que empieza por +OK", QByteArrayList{"C: TOP 1 0", "S: +OK", "S: +OK 1 101", "S: Subject: Uno", "S: ", "S: .",
                                                "SILENCIO"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Only the LIST case needs the pipelined log-in and the third argument 2 that sends four
        // commands at once.
        const bool canalizada = QByteArray(c.nombre).startsWith("LIST");
        Guion s({(canalizada ? entradaCanalizada() : entrada()) + c.guion});
        conectar(s);
        sesion.leerMensaje(1, QStringLiteral("ana@x.es"), canalizada ? 2 : 0);
        EXPECT_FALSE(sesion.IdPOP31.conectado());
        EXPECT_TRUE(sesion.IdPOP31.ultimoFallo().contains(QStringLiteral("fuera de turno"))) << sesion.IdPOP31.ultimoFallo().toStdString();
    }
}

// The size 40 from LIST and the ID and huella from the TOP read describe the message as it was
// judged. When RETR hands over something else, guardarAntesDeEliminar must refuse with a reason,
// store nothing in the Papelera, and the DELE must never be sent.
TEST_P(SesionGuion, laCopiaPreviaEsElMensajeJuzgadoONoSeBorra)
{
    // TOP 1 described one message; RETR 1 hands over another (or the same one, longer).
    const QByteArrayList top{"C: TOP 1 0", "S: +OK", "S: Message-Id: <a@x>", "S: Subject: Uno", "S: ", "S: .", "C: LIST 1",
        "S: +OK 1 40"};
    const struct {
        const char* nombre;
        QByteArrayList retr;
    } casos[] = {
        {"otro mensaje", {"C: RETR 1", "S: +OK", "S: Message-Id: <a@x>", "S: Subject: Dos", "S: ", "S: cuerpo", "S: ."}},
        {"otro tamaño", {"C: RETR 1", "S: +OK", "S: Message-Id: <a@x>", "S: Subject: Uno", "S: ", "S: cuerpo mas largo", "S: ."}},
    };
    configuracion.papeleraGuardarCopia = true;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Guion s({entrada() + top + c.retr + QByteArrayList{"C: QUIT", "S: +OK"}});
        conectar(s);
        const TDatosEmail d = sesion.leerMensaje(1, QStringLiteral("ana@x.es"));
        OrigenCopia origen;
        origen.id = d.ID;
        origen.huella = d.huella;
        QString motivo;
        EXPECT_FALSE(guardarAntesDeEliminar(sesion, 1, static_cast<qint64>(d.TAMANO), origen, &motivo));
        EXPECT_FALSE(motivo.isEmpty());
        EXPECT_TRUE(Papelera::leer().isEmpty());
        sesion.IdPOP31.desconectar();
        EXPECT_FALSE(s.recibido().contains("DELE 1"));
        EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
    }
}

// Whether the server accepts or refuses UTF8, the test expects modoUTF8() to be true and the
// accented 8-bit header to be decoded as UTF-8.
TEST_P(SesionGuion, conUTF8LasCabecerasLleganTalCual)
{
    // A server offering UTF8 is asked for it before USER; its refusal changes nothing.
    for (const QByteArray& respuesta : {QByteArray("S: +OK UTF8 activado"), QByteArray("S: -ERR no")}) {
        SCOPED_TRACE(respuesta.constData());
        Guion s({QByteArrayList{"S: +OK listo", "C: CAPA", "S: +OK", "S: TOP", "S: UTF8 USER", "S: .", "C: UTF8", respuesta,
            "C: USER ana", "S: +OK", "C: PASS clave-Guion", "S: +OK dentro", "C: TOP 1 0", "S: +OK",
            "S: Subject: Reunión en Málaga", "S: From: José <jose@x.es>", "S: ", "S: .", "C: LIST 1", "S: +OK 1 80",
            "C: QUIT", "S: +OK"}});
        conectar(s);
        ASSERT_TRUE(sesion.IdPOP31.conectado());
        EXPECT_TRUE(sesion.IdPOP31.modoUTF8());
        const TDatosEmail d = sesion.leerMensaje(1, QStringLiteral("ana@x.es"));
        EXPECT_EQ(d.ASUNTO, QStringLiteral("Reunión en Málaga"));
        EXPECT_EQ(d.DESDENOMBRE, QStringLiteral("José"));
        sesion.IdPOP31.desconectar();
        EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
    }
}

// Each bracketed response code to PASS maps to its own reason in motivoFallo. [AUTH] and an answer
// with no code share the same text.
TEST_P(SesionGuion, losCodigosDeRespuestaDicenPorQueNoSeEntra)
{
    const struct {
        QByteArray respuesta;
        QString motivo;
    } casos[] = {
        {"-ERR [LOGIN-DELAY] Logins must be at least 1 minute apart",
            QStringLiteral("el servidor no admite entradas tan seguidas: se intentará en la próxima comprobación")},
        {"-ERR [IN-USE] Mailbox locked", QStringLiteral("el buzón está en uso por otra sesión: se intentará en la próxima comprobación")},
        {"-ERR [SYS/TEMP] Try again", QStringLiteral("fallo temporal del servidor: se intentará en la próxima comprobación")},
        {"-ERR [SYS/PERM] Broken", QStringLiteral("fallo del servidor que no se arreglará solo: consulte a su proveedor")},
        {"-ERR [AUTH] Bad password", QStringLiteral("usuario o contraseña rechazados")},
        {"-ERR no", QStringLiteral("usuario o contraseña rechazados")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.respuesta.constData());
        Guion s({QByteArrayList{"S: +OK listo", "C: CAPA", "S: -ERR no", "C: USER ana", "S: +OK", "C: PASS clave-Guion",
            "S: " + c.respuesta}});
        conectar(s);
        EXPECT_FALSE(sesion.IdPOP31.conectado());
        EXPECT_EQ(sesion.motivoFallo, c.motivo);
    }
}

TEST_P(SesionGuion, unServidorQueNoSaludaPuedeEsperarTLS)
{
    Guion s({QByteArrayList{"SILENCIO"}});
    conectar(s);
    EXPECT_FALSE(sesion.IdPOP31.conectado());
    EXPECT_EQ(sesion.motivoFallo,
        QStringLiteral("el servidor no responde; si espera TLS desde el principio, escriba su servidor como pop3s://127.0.0.1:%1")
            .arg(s.puerto()));
}

TEST_P(SesionGuion, canalizadaCortesCancelacionYDespedida)
{
    {
        // The drop comes right after message 1's TOP answer. Its subject is kept, its LIST answer
        // never came so the size is -1, and message 2 is left unread with nothing more sent.
        SCOPED_TRACE("the connection drops after the first answer");
        Guion s({entradaCanalizada() + cuatroOrdenes + QByteArrayList{"S: +OK", "S: Subject: Uno", "S: ", "S: .", "CERRAR"}});
        conectar(s);
        const TDatosEmail uno = sesion.leerMensaje(1, QStringLiteral("ana@x.es"), 2);
        EXPECT_EQ(uno.ASUNTO, QStringLiteral("Uno"));
        EXPECT_EQ(uno.TAMANO, -1);
        EXPECT_FALSE(sesion.IdPOP31.conectado());
        const TDatosEmail dos = sesion.leerMensaje(2, QStringLiteral("ana@x.es"));
        EXPECT_TRUE(dos.sinLeer);
        EXPECT_EQ(dos.TAMANO, -1);
        EXPECT_EQ(s.recibido(), (QByteArrayList{"CAPA", "USER ana", "PASS clave-Guion", "TOP 1 0", "LIST 1", "TOP 2 0", "LIST 2"}))
            << "nothing is asked of a dropped session";
    }
    {
        SCOPED_TRACE("a cancel while the next message's answers are still owed");
        Guion s({entradaCanalizada() + cuatroOrdenes + respuestasUno + QByteArrayList{"SILENCIO"}});
        // A 30 s wait makes a timeout far slower than the cancel this block expects.
        sesion.IdPOP31.establecerTiempoEspera(30000);
        conectar(s);
        EXPECT_EQ(sesion.leerMensaje(1, QStringLiteral("ana@x.es"), 2).TAMANO, 101);
        int preguntas = 0;
        // The callback returns false on its first call, which the client takes as a request to
        // cancel the wait.
        sesion.IdPOP31.establecerAtencion([&preguntas] {
            ++preguntas;
            return false;
        });
        // The first turn of attention cancels the 30 s wait; a client that ignored the
        // answer would run out of time instead.
        EXPECT_THROW(sesion.leerMensaje(2, QStringLiteral("ana@x.es")), ErrorCancelado);
        EXPECT_EQ(preguntas, 1);
        EXPECT_FALSE(sesion.IdPOP31.conectado());
        // Both settings are put back so the next block waits 300 ms again and is not cancelled.
        sesion.IdPOP31.establecerAtencion({});
        sesion.IdPOP31.establecerTiempoEspera(300);
    }
    {
        // Message 2's answers are still owed when desconectar() runs. They must be read first so
        // the last command the server receives is QUIT.
        SCOPED_TRACE("leaving with answers still owed reads them first, so QUIT is answered and deletions stand");
        Guion s({entradaCanalizada() + cuatroOrdenes + respuestasUno + respuestasDos
            + QByteArrayList{"C: QUIT", "S: +OK adios"}});
        conectar(s);
        EXPECT_EQ(sesion.leerMensaje(1, QStringLiteral("ana@x.es"), 2).TAMANO, 101);
        sesion.IdPOP31.desconectar();
        EXPECT_TRUE(s.errores().isEmpty()) << s.errores().toStdString();
        EXPECT_EQ(s.recibido().value(s.recibido().size() - 1), QByteArray("QUIT"));
    }
}

// A single SQLite instantiation. The name generator gives every test the suffix "SQLite".
INSTANTIATE_TEST_SUITE_P(SQLite, SesionGuion, ::testing::Values(MotorBD::SQLite),
    [](const ::testing::TestParamInfo<MotorBD>&) { return std::string("SQLite"); });

} // namespace
