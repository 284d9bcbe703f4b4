// Secrets in the desktop's keyring: a private Secret Service, and a session with none.
#include "core/Llavero.h"
#include "support/EntornoPrueba.h"
#include "support/LlaveroPrivado.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

TEST(Llavero, guardaLeeYBorraEnElLlaveroDelEscritorio)
{
    LlaveroPrivado::instancia();
    const QString clave = QStringLiteral("prueba usuario@127.0.0.1:110");
    EXPECT_EQ(llavero::leer(clave), std::nullopt);
    // Tokens carry "+", "/" and "="; a password may carry anything.
    llavero::guardar(clave, QStringLiteral("1//a+b/c=ñ"));
    EXPECT_EQ(llavero::leer(clave), QStringLiteral("1//a+b/c=ñ"));
    llavero::guardar(clave, QStringLiteral("otro"));
    EXPECT_EQ(llavero::leer(clave), QStringLiteral("otro"));
    llavero::borrar(clave);
    EXPECT_EQ(llavero::leer(clave), std::nullopt);
    // Removing what is not there is no failure.
    EXPECT_NO_THROW(llavero::borrar(clave));
}

TEST(Llavero, sinLlaveroLoDiceClaramente)
{
    // A server without a desktop session: no session bus at all.
    QProcess ayudante;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    entorno.remove(QStringLiteral("DISPLAY"));
    ayudante.setProcessEnvironment(entorno);
    ayudante.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ayudante_llavero"),
        {QStringLiteral("clave"), QStringLiteral("secreto")});
    ASSERT_TRUE(ayudante.waitForFinished(60000)) << ayudante.errorString().toStdString();
    const QString salida = QString::fromUtf8(ayudante.readAllStandardOutput()).trimmed();
    EXPECT_EQ(ayudante.exitCode(), 1) << salida.toStdString();
    EXPECT_TRUE(salida.startsWith(QStringLiteral("ErrorSinLlavero: No hay un llavero del escritorio"))) << salida.toStdString();
}
