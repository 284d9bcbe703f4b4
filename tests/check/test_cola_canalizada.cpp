// Pipelining: answers taken in the order of their commands, kept until asked for.
#include "check/ColaCanalizada.h"

#include <gtest/gtest.h>

namespace {

// Plays the server's side: each read hands over the answer to the command it is given.
class ColaPrueba : public ::testing::Test {
protected:
    RespuestaPOP3 respuesta(const QByteArray& orden)
    {
        leidas << orden;
        RespuestaPOP3 r;
        r.estado.positiva = true;
        r.estado.texto = "de " + orden;
        if (orden == cortarEn)
            vigente = false;
        return r;
    }

    QByteArrayList leidas;
    QByteArray cortarEn;
    bool vigente = true;
    ColaCanalizada cola{[this](const QByteArray& o) { return respuesta(o); }, [this] { return vigente; }};
};

TEST_F(ColaPrueba, lasRespuestasSeLeenEnOrdenYSeGuardanHastaQueSePiden)
{
    EXPECT_EQ(cola.encolar({"TOP 1 0", "LIST 1", "TOP 2 0"}), QByteArray("TOP 1 0\r\nLIST 1\r\nTOP 2 0\r\n"));
    // What is on its way or kept is not sent twice.
    EXPECT_EQ(cola.encolar({"LIST 1", "LIST 2"}), QByteArray("LIST 2\r\n"));
    EXPECT_FALSE(cola.sinPendientes());

    // LIST 1 is answered after TOP 1 0, which is kept for later.
    EXPECT_EQ(cola.tomar("LIST 1")->estado.texto, QByteArray("de LIST 1"));
    EXPECT_EQ(leidas, (QByteArrayList{"TOP 1 0", "LIST 1"}));
    EXPECT_EQ(cola.tomar("TOP 1 0")->estado.texto, QByteArray("de TOP 1 0"));
    EXPECT_EQ(leidas.size(), 2) << "a kept answer is not read again";
    // A kept answer is handed over once.
    EXPECT_FALSE(cola.tomar("TOP 1 0").has_value());

    cola.apartarTodas();
    EXPECT_TRUE(cola.sinPendientes());
    EXPECT_EQ(leidas, (QByteArrayList{"TOP 1 0", "LIST 1", "TOP 2 0", "LIST 2"}));
    EXPECT_EQ(cola.tomar("LIST 2")->estado.texto, QByteArray("de LIST 2"));
    // Not sent ahead: asked for the usual way.
    EXPECT_FALSE(cola.tomar("RETR 3").has_value());
}

TEST_F(ColaPrueba, loLeidoDeUnMensajeBorradoNoSeUsa)
{
    cola.encolar({"TOP 1 0", "LIST 1", "RETR 1", "TOP 10 0", "LIST 10"});
    cola.apartarTodas();
    cola.olvidarMensaje(1);
    for (const QByteArray& orden : {QByteArray("TOP 1 0"), QByteArray("LIST 1"), QByteArray("RETR 1")})
        EXPECT_FALSE(cola.tomar(orden).has_value()) << orden.constData();
    // Message 10 is another message.
    EXPECT_TRUE(cola.tomar("TOP 10 0").has_value());
    EXPECT_TRUE(cola.tomar("LIST 10").has_value());
}

TEST_F(ColaPrueba, unaSesionPerdidaDejaDeLeerYNoGuardaNada)
{
    cola.encolar({"TOP 1 0", "LIST 1", "TOP 2 0"});
    // The answer to LIST 1 went past its limit: the session dropped while it was read.
    cortarEn = "LIST 1";
    EXPECT_FALSE(cola.tomar("TOP 2 0").has_value());
    EXPECT_EQ(leidas, (QByteArrayList{"TOP 1 0", "LIST 1"}));
    EXPECT_FALSE(cola.tomar("LIST 1").has_value()) << "read as the session dropped: not kept";
    cola.vaciar();
    EXPECT_TRUE(cola.sinPendientes());
    EXPECT_EQ(cola.encolar({"TOP 1 0"}), QByteArray("TOP 1 0\r\n")) << "nothing is left of the dropped session";
}

} // namespace
