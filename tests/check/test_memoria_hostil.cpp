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

struct CasoMensajeHostil {
    const char* entrada;
    const char* lectura; // sender|subject|attachments listed|parts left out
};

// What reading a message builds is bounded by its size times a small factor, however
// many parts or header fields it packs.
TEST(MemoriaHostil, leerUnMensajeNoCreceConSusPartesNiSusCampos)
{
    const CasoMensajeHostil casos[] = {
        {"partes", "a@ejemplo.es|partes|500|1"},
        // The fields the program reads still count when a million others come first.
        {"campos", "a@ejemplo.es|campos|0|0"},
    };
    for (const CasoMensajeHostil& c : casos) {
        SCOPED_TRACE(c.entrada);
        QProcess hijo;
        // The sanitizer would hold freed memory back for its checks: what is measured is the program's.
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        const QString asan = entorno.value(QStringLiteral("ASAN_OPTIONS"));
        entorno.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("quarantine_size_mb=0"));
        hijo.setProcessEnvironment(entorno);
        hijo.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ayudante_memoria_mensaje"), {QString::fromLatin1(c.entrada)});
        ASSERT_TRUE(hijo.waitForFinished(300000));
        EXPECT_EQ(hijo.exitCode(), 0) << hijo.readAllStandardError().toStdString();
        const QByteArrayList lineas = hijo.readAllStandardOutput().trimmed().split('\n');
        ASSERT_EQ(lineas.size(), 2);
        EXPECT_EQ(lineas[0], c.lectura);
        EXPECT_LT(lineas[1].toLongLong(), 500) << "MB at the peak";
        std::printf("  %s: %s MB\n", c.entrada, lineas[1].constData());
    }
}

} // namespace
