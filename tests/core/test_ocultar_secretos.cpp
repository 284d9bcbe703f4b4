// Secrets out of texts for people and logs, in every form they travel in.
#include "core/OcultarSecretos.h"

#include <gtest/gtest.h>

// The refresh token appears in six forms: as it is, in upper case, percent-encoded with upper,
// lower or upper-case text and hex, and inside the base64 of a SASL answer. Each form must be
// replaced by "***" while the trailing " desconocido" survives.
TEST(OcultarSecretos, cadaFormaDelSecretoSeOculta)
{
    const QString token = QStringLiteral("1//0gRe+fr/eSh=");
    // The SASL answer is built with `\x01` separators, base64-encoded and passed as a secret of
    // its own next to the token.
    const QString sasl = QString::fromLatin1(QByteArray("user=ana\x01" "auth=Bearer 1//0gRe+fr/eSh=\x01\x01").toBase64());
    const struct {
        const char* forma;
        QString texto;
    } casos[] = {
        {"as it is", QStringLiteral("invalid_request: 1//0gRe+fr/eSh= desconocido")},
        {"upper case", QStringLiteral("invalid_request: 1//0GRE+FR/ESH= desconocido")},
        {"percent-encoded, upper hex", QStringLiteral("refresh_token=1%2F%2F0gRe%2Bfr%2FeSh%3D desconocido")},
        {"percent-encoded, lower hex", QStringLiteral("refresh_token=1%2f%2f0gRe%2bfr%2feSh%3d desconocido")},
        {"percent-encoded, upper case", QStringLiteral("REFRESH_TOKEN=1%2F%2F0GRE%2BFR%2FESH%3D desconocido")},
        {"base64 of the SASL answer", QStringLiteral("-ERR [AUTH] ") + sasl + QStringLiteral(" desconocido")},
    };
    for (const auto& c : casos) {
        const QString oculto = ocultarSecretos(c.texto, {token, sasl});
        EXPECT_TRUE(oculto.contains(QStringLiteral("***")) && oculto.endsWith(QStringLiteral(" desconocido"))) << c.forma << ": " << oculto.toStdString();
        // No fragment may survive in any case: neither "0gRe" from the token nor the first 12
        // characters of the base64 text, compared without regard to case.
        for (const QString& resto : {QStringLiteral("0gRe"), sasl.left(12)})
            EXPECT_FALSE(oculto.contains(resto, Qt::CaseInsensitive)) << c.forma << ": " << oculto.toStdString();
    }
}

TEST(OcultarSecretos, laContrasenaTambienYNadaMas)
{
    // A password with a space and an accent: form-encoded ("+"), and its UTF-8 read as Latin-1.
    const QString clave = QStringLiteral("mi clave ñ");
    // The same password is given as it is, in upper case, form-encoded with "+", percent-encoded
    // in lower hex, and as its UTF-8 bytes read as Latin-1. Each form must leave exactly "PASS
    // ***".
    for (const QString& texto : {QStringLiteral("PASS mi clave ñ"), QStringLiteral("PASS MI CLAVE Ñ"),
             QStringLiteral("PASS mi+clave+%C3%B1"), QStringLiteral("PASS mi%20clave%20%c3%b1"),
             QStringLiteral("PASS ") + QString::fromLatin1(clave.toUtf8())})
        EXPECT_EQ(ocultarSecretos(texto, {clave, QString()}), QStringLiteral("PASS ***")) << texto.toStdString();
    // A text with no secret in it comes back unchanged when the list holds only an empty string.
    EXPECT_EQ(ocultarSecretos(QStringLiteral("sin secretos"), {QString()}), QStringLiteral("sin secretos"));
}
