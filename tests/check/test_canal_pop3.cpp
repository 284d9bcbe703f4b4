// The socket's side of a session, fed through a socket pair: the test writes the server's bytes.
#include "check/CanalPOP3.h"
#include "core/Errores.h"

#include <gtest/gtest.h>

#include <QSslSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Each test gets a fresh AF_UNIX stream pair. The channel owns one end through a QSslSocket, and
// the test plays the server by writing raw bytes into the other end, held in servidor.
class CanalPrueba : public ::testing::Test {
protected:
    void SetUp() override
    {
        int par[2];
        // SOCK_CLOEXEC keeps both descriptors from leaking into any child process. An ASSERT in
        // SetUp stops the test before any channel call runs on a socket that does not exist.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par), 0);
        servidor = par[1];
        auto socket = std::make_unique<QSslSocket>();
        // setSocketDescriptor wraps the existing descriptor rather than connecting anywhere. If it
        // fails, errorString tells why, and the test ends before abrir is given a dead socket.
        ASSERT_TRUE(socket->setSocketDescriptor(par[0])) << socket->errorString().toStdString();
        // abrir takes the socket by unique_ptr, so the channel owns it from here on. iniciarPlazo
        // is called again whenever tiempoEspera changes, as elTextoDelFalloEsElQueDejaElDueno
        // does.
        canal.abrir(std::move(socket));
        canal.iniciarPlazo();
    }
    void TearDown() override
    {
        // servidor is -1 once cerrarServidor has run, so the same descriptor is never closed
        // twice.
        if (servidor >= 0)
            ::close(servidor);
    }
    void enviar(const QByteArray& bytes)
    {
        // A short write would leave the channel waiting for bytes that never arrive, so the whole
        // count is asserted.
        ASSERT_EQ(::write(servidor, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
    }
    void cerrarServidor()
    {
        ::close(servidor);
        servidor = -1;
    }

    int servidor = -1;
    // What the owner was told before each failure (null: a cancel).
    QStringList avisos;
    bool cancelado = false;
    // The owner's callback: a null pointer stands for a cancel. Otherwise it records the text and
    // may rewrite it in place, and the thrown error carries the rewritten text: "secreto" becomes
    // "***".
    CanalPOP3 canal{[this](QString* texto) {
        if (!texto) {
            cancelado = true;
            return;
        }
        avisos << *texto;
        texto->replace(QStringLiteral("secreto"), QStringLiteral("***"));
    }};
};

TEST_F(CanalPrueba, lineasConOSinCRYLoQueQuedaSinLeer)
{
    // CRLF and a bare LF both end a line. "resto" has no line end, so it stays behind as leftovers
    // after the three full lines.
    enviar("+OK uno\r\n+OK dos\n.\r\n");
    enviar("resto");
    EXPECT_EQ(canal.leerLinea(100), QByteArray("+OK uno"));
    EXPECT_EQ(canal.leerLinea(100), QByteArray("+OK dos"));
    EXPECT_EQ(canal.leerLinea(100), QByteArray("."));
    ASSERT_TRUE(canal.hayRestos());
    // restos hands back the bytes left after the last full line without waiting for an end.
    EXPECT_EQ(canal.restos(80), QByteArray("resto"));
    EXPECT_TRUE(avisos.isEmpty());
}

TEST_F(CanalPrueba, unaLineaPasadaDeSuLimite)
{
    // Ten bytes and the line end fit; one more does not.
    enviar("1234567890\r\n12345678901\r\n");
    // The limit counts the line without its end: ten bytes pass, eleven exceed it.
    EXPECT_EQ(canal.leerLinea(10), QByteArray("1234567890"));
    bool excedida = false;
    // siguienteLinea reports the long line only through the flag and an empty result, and tells
    // the owner nothing. leerLinea throws ErrorProtocolo and tells the owner.
    EXPECT_TRUE(canal.siguienteLinea(10, &excedida).isEmpty());
    EXPECT_TRUE(excedida);
    EXPECT_TRUE(avisos.isEmpty()) << "the caller decides what a long line means";
    try {
        canal.leerLinea(10);
        ADD_FAILURE() << "a line past its limit was read";
    } catch (const ErrorProtocolo& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("Una línea del servidor POP3 supera 10 bytes"));
    }
    EXPECT_EQ(avisos, QStringList{QStringLiteral("Una línea del servidor POP3 supera 10 bytes")});
}

TEST_F(CanalPrueba, elServidorCierraAMediaLinea)
{
    // A partial line followed by a close must end as ErrorConexion, not as a timeout, and the
    // owner is told exactly once.
    enviar("+OK sin fin");
    cerrarServidor();
    try {
        canal.leerLinea(100);
        ADD_FAILURE() << "a line without its end was read";
    } catch (const ErrorTiempoAgotado&) {
        ADD_FAILURE() << "a closed connection is no wait that ran out";
    } catch (const ErrorConexion& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("El servidor POP3 ha cerrado la conexión"));
    }
    EXPECT_EQ(avisos.size(), 1);
}

TEST_F(CanalPrueba, elTextoDelFalloEsElQueDejaElDueno)
{
    canal.tiempoEspera = 50;
    canal.iniciarPlazo();
    try {
        // fallar throws the error type that Fallo chooses. The owner's callback rewrites the
        // message before it is thrown.
        canal.fallar(QStringLiteral("PASS secreto rechazado"), CanalPOP3::Fallo::Protocolo);
    } catch (const ErrorProtocolo& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("PASS *** rechazado"));
    }
    // A server that keeps silent: the wait runs out.
    EXPECT_THROW(canal.leerLinea(100), ErrorTiempoAgotado);
    EXPECT_EQ(avisos.last(), QStringLiteral("Tiempo de espera agotado esperando al servidor POP3"));
}

TEST_F(CanalPrueba, unaEsperaCanceladaNoEsUnFallo)
{
    int preguntas = 0;
    // atencion is asked while the channel waits. Returning false cancels: ErrorCancelado is
    // thrown, the owner gets null, and avisos stays empty.
    canal.atencion = [&preguntas] {
        ++preguntas;
        return false;
    };
    EXPECT_THROW(canal.leerLinea(100), ErrorCancelado);
    EXPECT_EQ(preguntas, 1);
    EXPECT_TRUE(cancelado);
    EXPECT_TRUE(avisos.isEmpty());
}

} // namespace
