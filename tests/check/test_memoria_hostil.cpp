// Answers that never end, read by a child process under an address-space limit.
#include "check/ClientePOP3.h"
#include "support/ServidorPOP3Guion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct CasoMemoria {
    const char* nombre;
    QByteArrayList guion; // from the command on
    QByteArray orden;
    QByteArray resultado;
};

TEST(MemoriaHostil, loQueGuardaElClienteNoCreceConLoQueEnviaElServidor)
{
    const QByteArray relleno(1000, 'r');
    const CasoMemoria casos[] = {
        {"lineaSinFin", {"C: RETR 1", "S: +OK", "S: Subject: x", "S: ", "SINFIN sin fin de linea "}, "RETR",
            "ErrorRespuestaExcesiva : Una línea del servidor POP3 supera 67108864 bytes"},
        {"topSinPuntoFinal", {"C: TOP 1 0", "S: +OK", "SINFIN+ X-Relleno: " + relleno}, "TOP",
            "ErrorRespuestaExcesiva : La cabecera del servidor POP3 supera 8388608 bytes"},
        {"lineaDeCabeceraSinFin", {"C: TOP 1 0", "S: +OK", "SINFIN Subject: enorme "}, "TOP",
            "ErrorRespuestaExcesiva : Una línea de cabecera del servidor POP3 supera 1048576 bytes"},
        {"cuerpoSinFin", {"C: RETR 1", "S: +OK", "S: Subject: x", "S: ", "SINFIN+ " + relleno}, "RETR",
            "ErrorRespuestaExcesiva : La respuesta del servidor POP3 supera 67108864 bytes"},
    };
    const QString ayudante = QCoreApplication::applicationDirPath() + QStringLiteral("/ayudante_respuesta_hostil");
    for (const CasoMemoria& c : casos) {
        SCOPED_TRACE(c.nombre);
        ServidorPOP3Guion s({QByteArrayList{"S: +OK", "C: CAPA", "S: -ERR", "C: USER ana", "S: +OK", "C: PASS clave",
                                 "S: +OK"}
            + c.guion});
        QProcess hijo;
        QElapsedTimer reloj;
        reloj.start();
        // 768 MB more than the child holds once connected: far above the limits of 64 MB for
        // a message, far below what an unbounded client would reach before the server stops.
        hijo.start(ayudante, {s.servidor(), QStringLiteral("ana"), QStringLiteral("clave"), QString::fromLatin1(c.orden),
                                 QStringLiteral("768")});
        ASSERT_TRUE(hijo.waitForFinished(120000)) << "bounded in time";
        const QByteArray salida = hijo.readAllStandardOutput();
        EXPECT_EQ(hijo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(hijo.exitCode(), 0) << salida.toStdString() << hijo.readAllStandardError().toStdString();
        EXPECT_EQ(salida.trimmed(), c.resultado);
        std::printf("  %s: %lld ms\n", c.nombre, static_cast<long long>(reloj.elapsed()));
    }
}

} // namespace
