// Trying an account from the accounts dialog's values, against the test Dovecot and scripted servers.
#include "config/PruebaCuenta.h"

#include "check/ClientePOP3.h"
#include "core/Configuracion.h"
#include "support/DialogosGuion.h"
#include "support/EntornoPrueba.h"
#include "support/ServidorDovecot.h"
#include "support/ServidorPOP3Guion.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// configuracion is global, so TearDown clears the certificate file and exigirTLS that the tests
// change, and later tests start from the defaults.
class PruebaCuenta : public ::testing::Test {
protected:
    void SetUp() override { configuracion.certificadosConfianza = dovecot().ficheroCertificados(); }
    void TearDown() override
    {
        configuracion.certificadosConfianza.clear();
        configuracion.exigirTLS = false;
    }
    static ServidorDovecot& dovecot() { return ServidorDovecot::instancia(); }

    CarpetaPrueba carpeta;
    DialogosGuion guion;
};

TEST_F(PruebaCuenta, DiceSiRespondeSiHayTLSSiEntraYCuantosMensajesHaySinTocarlos)
{
    // crearBuzon returns the user name for a mailbox holding two messages.
    const QString usuario = dovecot().crearBuzon(u"clave-1"_s, {"Subject: uno\r\n\r\nuno\r\n", "Subject: dos\r\n\r\ndos\r\n"});
    const struct {
        const char* caso;
        QString servidor;
        QString contrasena;
        bool confiar;
        bool tls, entra, rechazada;
        int mensajes;
        QString motivo;
    } casos[] = {
        {"STLS", dovecot().servidor(), u"clave-1"_s, true, true, true, false, 2, {}},
        {"TLS desde el principio", u"pop3s://127.0.0.1:%1"_s.arg(dovecot().puertoTLS()), u"clave-1"_s, true, true, true,
            false, 2, {}},
        {"contraseña mala", dovecot().servidor(), u"mala"_s, true, true, false, true, -1, u"usuario o contraseña rechazados"_s},
        {"certificado sin autoridad", dovecot().servidor(), u"clave-1"_s, false, false, false, false, -1,
            ClientePOP3::motivoCertificado},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // An empty certificate file leaves Dovecot's certificate with no trusted authority, so the
        // probe reports no TLS and gives motivoCertificado as the reason.
        configuracion.certificadosConfianza = c.confiar ? dovecot().ficheroCertificados() : QString();
        const ResultadoPruebaCuenta r = probarCuenta(c.servidor, usuario, c.contrasena);
        EXPECT_TRUE(r.responde);
        EXPECT_EQ(r.tls, c.tls);
        EXPECT_EQ(r.emisorCertificado, c.tls ? u"localhost"_s : QString());
        EXPECT_EQ(r.entradaAceptada, c.entra);
        EXPECT_EQ(r.entradaRechazada, c.rechazada);
        EXPECT_EQ(r.mensajes, c.mensajes);
        EXPECT_EQ(r.motivo, c.motivo);
    }
    // Four probes later the mailbox still holds both messages.
    EXPECT_EQ(dovecot().mensajesEnBuzon(usuario), 2) << "nothing deleted";
    EXPECT_TRUE(guion.registro.isEmpty()) << "probarCuenta itself shows nothing";
}

TEST_F(PruebaCuenta, LaCajaLoDiceTodoYNombraElAjusteQueLoImpide)
{
    const QString usuario = dovecot().crearBuzon(u"clave-2"_s, {"Subject: uno\r\n\r\nuno\r\n"});
    // The accepted login is shown as an informacion box and the refused one as an aviso, each
    // opening with the server name.
    probarCuentaYMostrar(dovecot().servidor(), usuario, u"clave-2"_s);
    probarCuentaYMostrar(dovecot().servidor(), usuario, u"otra"_s);
    EXPECT_EQ(guion.registro,
        (QStringList{u"informacion: Servidor %1: responde.\nConexión cifrada (TLS) con certificado verificado, emitido por "
                     "localhost.\nUsuario y contraseña aceptados.\nMensajes en el servidor: 1."_s.arg(dovecot().servidor()),
            u"aviso: Servidor %1: responde.\nConexión cifrada (TLS) con certificado verificado, emitido por localhost.\n"
            "El servidor rechaza el usuario o la contraseña.\nMotivo: usuario o contraseña rechazados."_s.arg(dovecot().servidor())}));

    // A plain server while TLS is required: the password is never sent, and the reason names the setting.
    guion.registro.clear();
    configuracion.exigirTLS = true;
    // The script's answer to CAPA lists no STLS, so the connection stays plain and exigirTLS stops
    // the login before USER is sent.
    ServidorPOP3Guion s({{"S: +OK", "C: CAPA", "S: +OK", "S: USER", "S: ."}});
    const ResultadoPruebaCuenta r = probarCuentaYMostrar(s.servidor(), u"ana"_s, u"clave"_s);
    EXPECT_TRUE(r.responde);
    EXPECT_FALSE(r.tls);
    EXPECT_FALSE(r.entradaAceptada);
    EXPECT_FALSE(s.recibido().contains("USER ana"));
    EXPECT_EQ(guion.registro, QStringList{u"aviso: Servidor %1: responde.\nConexión sin cifrar (sin TLS).\nMotivo: %2."_s.arg(
                                  s.servidor(), ClientePOP3::motivoExigirTLS)});
    EXPECT_TRUE(ClientePOP3::motivoExigirTLS.contains(u"«No enviar nunca la contraseña sin cifrar» en Configuración"_s));
}

TEST_F(PruebaCuenta, UnServidorQueNoEstaNoResponde)
{
    // The scripted server closes at once: no response and no login, with a non-empty motivo, and
    // the text opens with "no responde".
    ServidorPOP3Guion s({{"CERRAR"}});
    const ResultadoPruebaCuenta r = probarCuenta(s.servidor(), u"ana"_s, u"clave"_s);
    EXPECT_FALSE(r.responde);
    EXPECT_FALSE(r.entradaAceptada);
    EXPECT_FALSE(r.motivo.isEmpty());
    EXPECT_TRUE(textoPruebaCuenta(s.servidor(), r).startsWith(u"Servidor %1: no responde."_s.arg(s.servidor())));
}

} // namespace
