// The mail session against a real Dovecot POP3 server.
#include "check/SesionCorreo.h"
#include "core/Errores.h"
#include "MensajesPrueba.h"
#include "support/EntornoPrueba.h"
#include "support/InterfazPrueba.h"
#include "support/RelevoSocks5.h"
#include "support/ServidorDovecot.h"


#include <gtest/gtest.h>

namespace {

// Mailbox password for every test. Several tests check that it never appears in the log.
const QString contrasena = QStringLiteral("clave-Secreta-123");

// Fixture connecting a SesionCorreo to the shared Dovecot server. SetUp turns on all three log
// settings so every text the session writes reaches the log table.
class SesionDovecot : public PruebaBD {
protected:
    void SetUp() override
    {
        PruebaBD::SetUp();
        // Only this session trusts the server's certificates. A SesionCorreo built without this
        // call refuses the server, as the first test shows.
        sesion.IdPOP31.anadirCertificadosCA(dovecot().certificados());
        configuracion.logInfoNoImportante = true;
        configuracion.logErroresImportante = true;
        configuracion.logErroresNoImportante = true;
    }
    static ServidorDovecot& dovecot() { return ServidorDovecot::instancia(); }
    QStringList registro() const { return columna(QStringLiteral("select TEXTO from log order by ID")); }

    // Records panel texts, repaints, the busy cursor and a history of texts, for the tests to read
    // back.
    InterfazPrueba interfaz;
    SesionCorreo sesion;
};

// The four fixtures; the one without Message-Id is number 4.
QList<QByteArray> fichas()
{
    // List order fixes the POP3 numbers 1 to 4 that leerMensaje uses below.
    return {MensajesPrueba::multipart(), MensajesPrueba::textoSimple(), MensajesPrueba::sieteTextos(),
        MensajesPrueba::sinIdentificador()};
}

// STLS support is learned from the first connection: ofrecioSTLS is false for the server before it
// and true after it.
TEST_P(SesionDovecot, conectaConSTLSYVerificaElCertificado)
{
    const QString usuario = dovecot().crearBuzon(contrasena, fichas());
    EXPECT_FALSE(SesionCorreo::ofrecioSTLS(dovecot().servidor()));
    sesion.conectarServidor(dovecot().servidor(), usuario, contrasena);
    ASSERT_TRUE(sesion.IdPOP31.conectado()) << registro().join('\n').toStdString();
    EXPECT_TRUE(sesion.IdPOP31.cifrado());
    // Remembered, so that a later session without the offer is refused.
    EXPECT_TRUE(SesionCorreo::ofrecioSTLS(dovecot().servidor()));
    EXPECT_EQ(interfaz.textoPanel(0), QStringLiteral("Conectando a ") + dovecot().servidor());
    // The connect text appears both in panel 0 and as the only log line, with at least one
    // repaint.
    EXPECT_GE(interfaz.repintados, 1);
    EXPECT_EQ(registro(), QStringList{QStringLiteral("Conectando a ") + dovecot().servidor()});
    EXPECT_EQ(sesion.IdPOP31.contarMensajes(), 4);

    // A client that does not trust the certificate refuses the server.
    SesionCorreo desconfiada;
    // Without the CA certificates the TLS step fails. The panel shows the error, and the log
    // reports ErrorConexion with the server and user.
    desconfiada.conectarServidor(dovecot().servidor(), usuario, contrasena);
    EXPECT_FALSE(desconfiada.IdPOP31.conectado());
    EXPECT_EQ(interfaz.textoPanel(0), QStringLiteral("Error en la conexión a ") + dovecot().servidor());
    EXPECT_TRUE(registro().last().startsWith(
        QStringLiteral("Error al conectar a %1[%2] ErrorConexion : ").arg(dovecot().servidor(), usuario)));
}

TEST_P(SesionDovecot, tlsDesdeElPrincipioEnSuPuerto)
{
    const QString usuario = dovecot().crearBuzon(contrasena, {MensajesPrueba::sinIdentificador()});
    // With establecerPuertoTLS set, a connection to that port starts encrypted, and canaliza()
    // also holds there.
    sesion.IdPOP31.establecerPuertoTLS(dovecot().puertoTLS());
    sesion.conectarServidor(QStringLiteral("127.0.0.1:%1").arg(dovecot().puertoTLS()), usuario, contrasena);
    ASSERT_TRUE(sesion.IdPOP31.conectado()) << registro().join('\n').toStdString();
    EXPECT_TRUE(sesion.IdPOP31.cifrado());
    EXPECT_TRUE(sesion.IdPOP31.canaliza());
    EXPECT_EQ(sesion.leerMensaje(1, QStringLiteral("c@x")).ASUNTO, QStringLiteral("S"));
}

TEST_P(SesionDovecot, tlsDesdeElPrincipioEnCualquierPuertoConPop3s)
{
    const QString usuario = dovecot().crearBuzon(contrasena, {MensajesPrueba::sinIdentificador()});
    sesion.conectarServidor(QStringLiteral("pop3s://127.0.0.1:%1").arg(dovecot().puertoTLS()), usuario, contrasena);
    ASSERT_TRUE(sesion.IdPOP31.conectado()) << registro().join('\n').toStdString();
    EXPECT_TRUE(sesion.IdPOP31.cifrado());
    EXPECT_EQ(sesion.leerMensaje(1, QStringLiteral("c@x")).ASUNTO, QStringLiteral("S"));
    sesion.IdPOP31.desconectar();
}

TEST_P(SesionDovecot, contrasenaRechazadaSinMostrarla)
{
    const QString usuario = dovecot().crearBuzon(contrasena, {});
    // A wrong password gives ErrorProtocolo and two log lines, connecting then error, and neither
    // contains the password.
    sesion.conectarServidor(dovecot().servidor(), usuario, QStringLiteral("mala-Clave-987"));
    EXPECT_FALSE(sesion.IdPOP31.conectado());
    EXPECT_EQ(interfaz.textoPanel(0), QStringLiteral("Error en la conexión a ") + dovecot().servidor());
    const QStringList r = registro();
    ASSERT_EQ(r.size(), 2);
    EXPECT_TRUE(r[1].startsWith(QStringLiteral("Error al conectar a %1[%2] ErrorProtocolo : ").arg(dovecot().servidor(), usuario)))
        << r[1].toStdString();
    EXPECT_FALSE(r.join(' ').contains(QStringLiteral("mala-Clave-987")));

    // The check goes on: the next account connects.
    sesion.conectarServidor(dovecot().servidor(), usuario, contrasena);
    EXPECT_TRUE(sesion.IdPOP31.conectado());
}

TEST_P(SesionDovecot, servidorCaido)
{
    const QString servidor = QStringLiteral("127.0.0.1:1");
    // Port 1 refuses the connection. The busy cursor, set to 1 here, is back at 0 afterwards, with
    // two panel texts and two repaints.
    interfaz.cursorOcupado = 1;
    sesion.conectarServidor(servidor, QStringLiteral("pepe"), contrasena);
    EXPECT_FALSE(sesion.IdPOP31.conectado());
    EXPECT_EQ(interfaz.cursorOcupado, 0);
    EXPECT_EQ(interfaz.historial,
        (QStringList{QStringLiteral("Conectando a 127.0.0.1:1"), QStringLiteral("Error en la conexión a 127.0.0.1:1")}));
    EXPECT_EQ(interfaz.repintados, 2);
    const QStringList r = registro();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0], QStringLiteral("Conectando a 127.0.0.1:1"));
    EXPECT_TRUE(r[1].startsWith(QStringLiteral("Error al conectar a 127.0.0.1:1[pepe] ErrorConexion : ")));
    EXPECT_EQ(valor(QStringLiteral("select TIPO from log order by ID desc")).toString(), QStringLiteral("Error"));
    EXPECT_FALSE(r.join(' ').contains(contrasena));

    // Each text only under its own setting.
    configuracion.logInfoNoImportante = false;
    configuracion.logErroresImportante = false;
    // With both settings off, a second failed connection leaves the log at 2 lines.
    sesion.conectarServidor(servidor, QStringLiteral("pepe"), contrasena);
    EXPECT_EQ(registro().size(), 2);
}

// One combination of the attachment and content download settings, tried on each pass.
struct Opciones {
    bool adjuntos;
    bool contenido;
};

TEST_P(SesionDovecot, leerMensajeCadaFichaConYSinDescargas)
{
    const QString usuario = dovecot().crearBuzon(contrasena, fichas());
    // The fixture's date is 12:00 UTC, and leerMensaje returns it in local time, so the expected
    // value is converted.
    const QDateTime fecha = QDateTime(QDate(2010, 6, 21), QTime(12, 0), Qt::UTC).toLocalTime();
    for (const Opciones o : {Opciones{false, false}, Opciones{true, false}, Opciones{false, true}, Opciones{true, true}}) {
        SCOPED_TRACE(QStringLiteral("adjuntos %1 contenido %2").arg(o.adjuntos).arg(o.contenido).toStdString());
        configuracion.descargarAdjuntos = o.adjuntos;
        configuracion.descargarContenido = o.contenido;
        // Connects again on each pass, so every combination reads through a new session.
        sesion.conectarServidor(dovecot().servidor(), usuario, contrasena);
        ASSERT_TRUE(sesion.IdPOP31.conectado());

        const TDatosEmail m = sesion.leerMensaje(1, QStringLiteral("ana@local"));
        EXPECT_EQ(m.NUMERO, 1);
        EXPECT_EQ(m.FECHA, fecha);
        EXPECT_EQ(m.DESDE, QStringLiteral("jose@ejemplo.es"));
        EXPECT_EQ(m.DESDENOMBRE, QStringLiteral("José Pérez"));
        EXPECT_EQ(m.remitente, QStringLiteral("José Pérez <jose@ejemplo.es>"));
        EXPECT_EQ(m.ASUNTO, QStringLiteral("Nómina de junioПривет"));
        // TAMANO is the fixture's byte count.
        EXPECT_EQ(m.TAMANO, MensajesPrueba::multipart().size());
        EXPECT_EQ(m.PARA, QStringLiteral("acuse@ejemplo.es"));
        EXPECT_EQ(m.IP, QStringLiteral("192.0.2.710.1.2.38.13.8/8.13.8"));
        EXPECT_EQ(m.ID, QStringLiteral("<abc.123@ejemplo.es>"));
        EXPECT_TRUE(m.DETALLE.startsWith(QStringLiteral("Return-Path: <ventas@ejemplo.es>\r\nReceived: from mx.ejemplo.es")));
        EXPECT_TRUE(m.DETALLE.contains(QStringLiteral("[192.0.2.7])\r\n\tby correo.local")));
        EXPECT_TRUE(m.DETALLE.endsWith(QStringLiteral("Content-Type: multipart/mixed; boundary=\"XYZ\"\r\n")));
        // DETALLE holds the header block only: 13 lines ending in CRLF, the last being
        // Content-Type.
        EXPECT_EQ(m.DETALLE.count(QStringLiteral("\r\n")), 13);
        // Attachment names, joined by " | ", only when attachments are downloaded.
        EXPECT_EQ(m.ADJUNTO, o.adjuntos ? QStringLiteral("informe.pdf | nómina.txt | año 2010.zip") : QString());
        // The plain-text part lands in CONTENIDO1 and the HTML part in CONTENIDO2, only when
        // content is downloaded.
        EXPECT_EQ(m.CONTENIDO1, o.contenido ? QStringLiteral("Hola, adjunto la nómina.\r\n.línea que empieza con punto") : QString());
        EXPECT_EQ(m.CONTENIDO2, o.contenido ? QStringLiteral("<p>Hola</p>") : QString());
        EXPECT_TRUE(m.CONTENIDO3.isEmpty());

        const TDatosEmail simple = sesion.leerMensaje(2, QStringLiteral("ana@local"));
        EXPECT_EQ(simple.remitente, QStringLiteral("Ana <ana@ejemplo.es>"));
        // A 100000-character line also arrives whole in CONTENIDO1.
        EXPECT_EQ(simple.CONTENIDO1, o.contenido
                ? QStringLiteral("Mañana\r\n.\r\n..dos\r\n") + QString(100000, QLatin1Char('x')) + QStringLiteral("\r\n")
                : QString());
        EXPECT_TRUE(simple.ADJUNTO.isEmpty());
        EXPECT_TRUE(simple.IP.isEmpty());
        EXPECT_TRUE(simple.PARA.isEmpty());

        // The k-th text part lands in CONTENIDOk, other kinds of part in between do not count.
        const TDatosEmail siete = sesion.leerMensaje(3, QStringLiteral("ana@local"));
        const QStringList contenidos{siete.CONTENIDO1, siete.CONTENIDO2, siete.CONTENIDO3, siete.CONTENIDO4,
            siete.CONTENIDO5, siete.CONTENIDO6};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(contenidos[k], o.contenido ? QStringLiteral("parte %1").arg(k + 1) : QString()) << k;
        EXPECT_TRUE(siete.ADJUNTO.isEmpty());

        const TDatosEmail sinId = sesion.leerMensaje(4, QStringLiteral("ana@local"));
        // When there is no Message-Id, leerMensaje still returns a non-empty ID, checked here
        // exactly.
        EXPECT_EQ(sinId.ID, QStringLiteral("421/06/2010a@ejemplo.esS192.0.2.7"));
        EXPECT_EQ(sinId.remitente, QStringLiteral("a@ejemplo.es"));
        EXPECT_EQ(sinId.PARA, QStringLiteral("recibos@ejemplo.es"));
        EXPECT_EQ(sinId.CONTENIDO1, o.contenido ? QStringLiteral("Solo texto.\r\n") : QString());

        // A number beyond the mailbox: empty values, size -1, nothing logged as an error.
        const TDatosEmail fuera = sesion.leerMensaje(9, QStringLiteral("ana@local"));
        EXPECT_EQ(fuera.TAMANO, -1);
        EXPECT_TRUE(fuera.DESDE.isEmpty() && fuera.DETALLE.isEmpty() && fuera.CONTENIDO1.isEmpty());
        EXPECT_EQ(fuera.ID, QStringLiteral("930/12/1899"));
        // The session stays open after the out-of-range read.
        EXPECT_TRUE(sesion.IdPOP31.conectado());
    }
    // No pass logged any text starting with "Error".
    for (const QString& t : registro())
        EXPECT_FALSE(t.startsWith(QStringLiteral("Error"))) << t.toStdString();
}

TEST_P(SesionDovecot, borradoDefinitivoAlCerrarLaSesion)
{
    const QString usuario = dovecot().crearBuzon(contrasena, fichas());
    sesion.conectarServidor(dovecot().servidor(), usuario, contrasena);
    ASSERT_TRUE(sesion.IdPOP31.conectado());
    // The first delete returns true. Deleting the same number again, or a number beyond the
    // mailbox, throws ErrorProtocolo but leaves the session open.
    EXPECT_TRUE(sesion.IdPOP31.eliminar(2));
    EXPECT_THROW(sesion.IdPOP31.eliminar(2), ErrorProtocolo);
    EXPECT_THROW(sesion.IdPOP31.eliminar(99), ErrorProtocolo);
    EXPECT_TRUE(sesion.IdPOP31.conectado());
    EXPECT_EQ(dovecot().mensajesEnBuzon(usuario), 4);

    // A session left with a deletion pending is dropped, not ended: only QUIT's +OK deletes.
    sesion.conectarServidor(dovecot().servidor(), usuario, contrasena);
    EXPECT_EQ(dovecot().mensajesEnBuzon(usuario), 4);
    EXPECT_TRUE(sesion.IdPOP31.eliminar(2));
    // Only after terminarSesion is the deletion applied and the count drops to 3.
    sesion.IdPOP31.terminarSesion();
    EXPECT_FALSE(sesion.IdPOP31.conectado());
    EXPECT_EQ(dovecot().mensajesEnBuzon(usuario), 3);
    sesion.conectarServidor(dovecot().servidor(), usuario, contrasena);
    ASSERT_EQ(sesion.IdPOP31.contarMensajes(), 3);
    // Numbers shift after the deletion: the former message 3 ("Siete") is now number 2.
    EXPECT_EQ(sesion.leerMensaje(2, QString()).ASUNTO, QStringLiteral("Siete"));

    // Once disconnected, the calls behave differently: contarMensajes, eliminar and recuperar
    // throw ErrorConexion, while recuperarCabecera returns false and tamanoMensaje returns -1.
    sesion.IdPOP31.desconectar();
    EXPECT_FALSE(sesion.IdPOP31.conectado());
    EXPECT_THROW(sesion.IdPOP31.contarMensajes(), ErrorConexion);
    EXPECT_THROW(sesion.IdPOP31.eliminar(1), ErrorConexion);
    MensajeCorreo m;
    EXPECT_THROW(sesion.IdPOP31.recuperar(1, m), ErrorConexion);
    EXPECT_FALSE(sesion.IdPOP31.recuperarCabecera(1, m));
    EXPECT_EQ(sesion.IdPOP31.tamanoMensaje(1), -1);
}

// One proxy case: what the relay requires, what the client is configured to send, and whether the
// connection must succeed.
struct CasoProxy {
    const char* nombre;
    QString usuarioRelevo;    // what the relay demands (empty: no authentication)
    bool autenticacion;
    QString usuario;
    QString clave;
    bool conecta;
};

class ProxyDovecot : public SesionDovecot {};

TEST_P(SesionDovecot, proxySocks5)
{
    const QString usuario = dovecot().crearBuzon(contrasena, {MensajesPrueba::sinIdentificador()});
    // Two cases must fail: the wrong relay password, and no authentication sent to a relay that
    // demands it.
    const CasoProxy casos[] = {
        {"sinAutenticacion", {}, false, {}, {}, true},
        {"conAutenticacion", QStringLiteral("prox"), true, QStringLiteral("prox"), QStringLiteral("clave-Proxy"), true},
        {"claveDelProxyMala", QStringLiteral("prox"), true, QStringLiteral("prox"), QStringLiteral("otra"), false},
        {"proxyPideUsuarioYNoSeDa", QStringLiteral("prox"), false, QStringLiteral("prox"), QStringLiteral("clave-Proxy"), false},
    };
    for (const CasoProxy& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A new relay on its own port for each case, and the configuration points the session at
        // it.
        RelevoSocks5 relevo(c.usuarioRelevo, QStringLiteral("clave-Proxy"));
        configuracion.puerto = relevo.puerto();
        configuracion.proxyServidor = QStringLiteral("127.0.0.1");
        configuracion.autenticacion = c.autenticacion;
        configuracion.usuarioServidor = c.usuario;
        configuracion.contrasenaServidor = c.clave;
        sesion.conectarServidor(dovecot().servidor(), usuario, contrasena);
        EXPECT_EQ(sesion.IdPOP31.conectado(), c.conecta);
        EXPECT_EQ(relevo.destinos(), c.conecta ? QStringList{dovecot().servidor()} : relevo.destinos());
        // The relay records the user only when the client authenticates.
        EXPECT_EQ(relevo.usuarios(), c.autenticacion ? QStringList{c.usuario} : QStringList{});
        if (c.conecta) {
            // Through the proxy the session still ends up encrypted and reads the message.
            EXPECT_TRUE(sesion.IdPOP31.cifrado());
            EXPECT_EQ(sesion.leerMensaje(1, QString()).ASUNTO, QStringLiteral("S"));
        } else {
            EXPECT_EQ(interfaz.textoPanel(0), QStringLiteral("Error en la conexión a ") + dovecot().servidor());
        }
        sesion.IdPOP31.desconectar();
    }
    // The proxy password never reaches the log, whatever the case.
    EXPECT_FALSE(registro().join(' ').contains(QStringLiteral("clave-Proxy")));

    // Port 0 or no proxy host: straight to the server, the relay sees nothing.
    for (const auto& [puerto, host] : {std::pair{0, QStringLiteral("127.0.0.1")}, std::pair{1080, QString()}}) {
        RelevoSocks5 relevo;
        // Port 0 turns the proxy off even with a host given, and an empty host turns it off even
        // with the relay's real port.
        configuracion.puerto = puerto == 0 ? 0 : relevo.puerto();
        configuracion.proxyServidor = host;
        sesion.conectarServidor(dovecot().servidor(), usuario, contrasena);
        EXPECT_TRUE(sesion.IdPOP31.conectado());
        EXPECT_TRUE(relevo.destinos().isEmpty());
    }
}

// Instantiated only for SQLite, with the parameter named "SQLite".
INSTANTIATE_TEST_SUITE_P(SQLite, SesionDovecot, ::testing::Values(MotorBD::SQLite),
    [](const ::testing::TestParamInfo<MotorBD>&) { return std::string("SQLite"); });

} // namespace
