/*
 * Checks how MensajeCorreo reads a message. cargarCabecera fills only the header values (date,
 * sender, subject, identifier, receipt address and the raw header lines) and gives no parts.
 * cargar also splits the body into numbered parts, each with a type, a text or a file name, and
 * guardarParte writes one decoded part to disk. limpiar returns an object to its empty state after
 * either kind of load. The cases stress encoded words, undeclared 8-bit bytes, NUL bytes, nesting
 * depth and refused writes; most sample messages come from MensajesPrueba.
 */
#include "check/MensajeCorreo.h"
#include "MensajesPrueba.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Tipo = MensajeCorreo::TipoParte;

TEST(MensajeCorreo, cabeceraDecodificadaYLineasComoLlegaron)
{
    MensajeCorreo m;
    m.cargarCabecera(MensajesPrueba::multipart());
    // A date given in UTC comes back converted to local time, as its timeSpec below confirms.
    EXPECT_EQ(m.fecha(), QDateTime(QDate(2010, 6, 21), QTime(12, 0), Qt::UTC).toLocalTime());
    EXPECT_EQ(m.fecha().timeSpec(), Qt::LocalTime);
    EXPECT_EQ(m.direccionRemitente(), QStringLiteral("jose@ejemplo.es"));
    EXPECT_EQ(m.nombreRemitente(), QStringLiteral("José Pérez"));
    EXPECT_EQ(m.remitenteTexto(), QStringLiteral("José Pérez <jose@ejemplo.es>"));
    // Blanks between two encoded words are not part of the text.
    EXPECT_EQ(m.asunto(), QStringLiteral("Nómina de junioПривет"));
    EXPECT_EQ(m.idMensaje(), QStringLiteral("<abc.123@ejemplo.es>"));
    EXPECT_EQ(m.direccionAcuseRecibo(), QStringLiteral("acuse@ejemplo.es"));
    // A folded Received field stays as two entries, and the continuation keeps its leading tab
    // instead of being joined to the line before it.
    ASSERT_EQ(m.lineasCabecera().size(), 13);
    EXPECT_EQ(m.lineasCabecera()[1], QStringLiteral("Received: from mx.ejemplo.es (mx.ejemplo.es [192.0.2.7])"));
    EXPECT_EQ(m.lineasCabecera()[2], QStringLiteral("\tby correo.local (Postfix) with ESMTP id 1234"));
    EXPECT_EQ(m.lineasCabecera().last(), QStringLiteral("Content-Type: multipart/mixed; boundary=\"XYZ\""));
    // A header alone gives no parts.
    EXPECT_EQ(m.numeroPartes(), 0);
}

// Parts are numbered in the order they appear in the message. HTML counts as Texto, and textoParte
// returns its markup as it is. Attachment file names come back decoded, accents and blanks
// included.
TEST(MensajeCorreo, partesEnOrdenConSuTipo)
{
    MensajeCorreo m;
    m.cargar(MensajesPrueba::multipart());
    ASSERT_EQ(m.numeroPartes(), 5);
    EXPECT_EQ(m.tipoParte(0), Tipo::Texto);
    EXPECT_EQ(m.textoParte(0), QStringLiteral("Hola, adjunto la nómina.\r\n.línea que empieza con punto"));
    EXPECT_EQ(m.tipoParte(1), Tipo::Texto);
    EXPECT_EQ(m.textoParte(1), QStringLiteral("<p>Hola</p>"));
    EXPECT_EQ(m.tipoParte(2), Tipo::Adjunto);
    EXPECT_EQ(m.nombreFicheroParte(2), QStringLiteral("informe.pdf"));
    EXPECT_EQ(m.tipoParte(3), Tipo::Adjunto);
    EXPECT_EQ(m.nombreFicheroParte(3), QStringLiteral("nómina.txt"));
    EXPECT_EQ(m.tipoParte(4), Tipo::Adjunto);
    EXPECT_EQ(m.nombreFicheroParte(4), QStringLiteral("año 2010.zip"));

    MensajeCorreo siete;
    siete.cargar(MensajesPrueba::sieteTextos());
    ASSERT_EQ(siete.numeroPartes(), 8);
    EXPECT_EQ(siete.tipoParte(2), Tipo::Otra);
}

TEST(MensajeCorreo, sinCabecerasOpcionales)
{
    MensajeCorreo m;
    m.cargar(MensajesPrueba::sinIdentificador());
    EXPECT_TRUE(m.idMensaje().isEmpty());
    // With no display name, the sender text is just the address.
    EXPECT_EQ(m.remitenteTexto(), QStringLiteral("a@ejemplo.es"));
    EXPECT_EQ(m.direccionAcuseRecibo(), QStringLiteral("recibos@ejemplo.es"));
    ASSERT_EQ(m.numeroPartes(), 1);
    EXPECT_EQ(m.tipoParte(0), Tipo::Texto);

    // A message with no Date field gives an invalid date, and one with no receipt field gives an
    // empty receipt address.
    MensajeCorreo sinFecha;
    sinFecha.cargar("From: x@y\r\n\r\ncuerpo\r\n");
    EXPECT_FALSE(sinFecha.fecha().isValid());
    EXPECT_TRUE(sinFecha.direccionAcuseRecibo().isEmpty());
}

TEST(MensajeCorreo, unNuloEnLaCabeceraNoCortaElValor)
{
    // A zero byte would cut the value where a criterion could no longer see the rest.
    const QByteArray bytes = QByteArrayLiteral("From: N\0adie <spam\0@malo.es>\r\nSubject: nul\0aqui\r\n"
                                               "Message-Id: <n\0ulo@x>\r\n\r\ncuerpo con \0 nulo\r\n");
    const QString sustituto(QChar(0xFFFD));
    // Both load paths must replace each NUL with U+FFFD and keep the bytes after it.
    for (const bool entero : {false, true}) {
        MensajeCorreo m;
        entero ? m.cargar(bytes) : m.cargarCabecera(bytes);
        EXPECT_EQ(m.asunto(), QStringLiteral("nul") + sustituto + QStringLiteral("aqui"));
        EXPECT_TRUE(m.direccionRemitente().endsWith(QStringLiteral("@malo.es"))) << m.direccionRemitente().toStdString();
        EXPECT_TRUE(m.nombreRemitente().endsWith(QStringLiteral("adie"))) << m.nombreRemitente().toStdString();
        EXPECT_EQ(m.idMensaje(), QStringLiteral("<n") + sustituto + QStringLiteral("ulo@x>"));
        // value(1) returns an empty string if the line is missing, so a short list fails the
        // comparison instead of reading out of range.
        EXPECT_EQ(m.lineasCabecera().value(1), QStringLiteral("Subject: nul") + sustituto + QStringLiteral("aqui"));
    }
}

TEST(MensajeCorreo, estructuraDemasiadoProfunda)
{
    // Nesting exactly profundidadMaxima levels deep is still parsed and yields the one attachment,
    // hondo.exe. One level more sets the truncation flag and gives no parts, and much deeper
    // inputs must end the same way.
    const std::pair<int, bool> casos[] = {{3, false}, {MensajeCorreo::profundidadMaxima, false},
        {MensajeCorreo::profundidadMaxima + 1, true}, {1500, true}, {3000, true}};
    for (const auto& [niveles, truncada] : casos) {
        SCOPED_TRACE(niveles);
        MensajeCorreo m;
        m.cargar(MensajesPrueba::anidado(niveles));
        EXPECT_EQ(m.estructuraTruncada(), truncada);
        EXPECT_EQ(m.numeroPartes(), truncada ? 0 : 1);
        if (!truncada) {
            EXPECT_EQ(m.nombreFicheroParte(0), QStringLiteral("hondo.exe"));
        }
        // limpiar also clears the truncation flag.
        m.limpiar();
        EXPECT_FALSE(m.estructuraTruncada());
    }
}

TEST(MensajeCorreo, limpiarVaciaTodo)
{
    MensajeCorreo m;
    m.cargar(MensajesPrueba::multipart());
    m.limpiar();
    EXPECT_FALSE(m.fecha().isValid());
    EXPECT_TRUE(m.direccionRemitente().isEmpty() && m.nombreRemitente().isEmpty() && m.asunto().isEmpty());
    EXPECT_TRUE(m.idMensaje().isEmpty() && m.direccionAcuseRecibo().isEmpty());
    EXPECT_TRUE(m.lineasCabecera().isEmpty());
    EXPECT_EQ(m.numeroPartes(), 0);
}

TEST(MensajeCorreo, cabeceraEnOchoBitsSinDeclarar)
{
    MensajeCorreo m;
    // One header mixes a single Windows-1252 byte with UTF-8 sequences, and each must decode to
    // the accented letter it was written for.
    m.cargarCabecera("Subject: Caf\xe9 con leche\r\nFrom: \"Mu\xc3\xb1oz\" <m@x.es>\r\n\r\n");
    EXPECT_EQ(m.asunto(), QStringLiteral("Café con leche"));
    EXPECT_EQ(m.nombreRemitente(), QStringLiteral("Muñoz"));
    EXPECT_EQ(m.lineasCabecera().first(), QStringLiteral("Subject: Café con leche"));
}

struct CasoCabecera {
    const char* nombre;
    QByteArray cabecera;
    const char* asunto;
    const char* direccion;
    const char* nombreRemitente;
};

class LecturaCabecera : public ::testing::TestWithParam<CasoCabecera> {};

// Each case runs through both cargarCabecera and the full cargar with a body appended, and both
// must give the same subject and sender. The extra "\r\n" supplies the blank line that ends the
// header.
TEST_P(LecturaCabecera, asuntoYRemitente)
{
    const CasoCabecera& c = GetParam();
    for (const bool entero : {false, true}) {
        MensajeCorreo m;
        entero ? m.cargar(c.cabecera + "\r\ncuerpo\r\n") : m.cargarCabecera(c.cabecera + "\r\n");
        EXPECT_EQ(m.asunto(), QString::fromUtf8(c.asunto));
        EXPECT_EQ(m.direccionRemitente(), QString::fromUtf8(c.direccion));
        EXPECT_EQ(m.nombreRemitente(), QString::fromUtf8(c.nombreRemitente));
    }
}

// "こんにちは" in ISO-2022-JP: shift to JIS X 0208, five characters, shift back.
const QByteArray jis = QByteArrayLiteral("\x1b$B$3$s$K$A$O\x1b(B");
// Builds an encoded word of the "B" form. For example, palabraB("UTF-8", "\xc3\xa9") gives
// "=?UTF-8?B?w6k=?=", the same word that appears in the utf8 case below.
QByteArray palabraB(const char* juego, const QByteArray& bytes)
{
    return "=?" + QByteArray(juego) + "?B?" + bytes.toBase64() + "?=";
}

INSTANTIATE_TEST_SUITE_P(Casos, LecturaCabecera,
    ::testing::Values(
        CasoCabecera{"ochoBitsSinDeclarar", "Subject: Caf\xe9 con leche\r\nFrom: \"Mu\xc3\xb1oz\" <m@x.es>\r\n", "Café con leche",
            "m@x.es", "Muñoz"},
        // 8-bit bytes in the local part: decoded like the rest of the header, never lost.
        CasoCabecera{"direccionEnWindows1252", "Subject: a\r\nFrom: Jos\xe9 <jos\xe9@ejemplo.es>\r\n", "a", "josé@ejemplo.es", "José"},
        CasoCabecera{"direccionSolaEnWindows1252", "From: jos\xe9@ejemplo.es\r\n", "", "josé@ejemplo.es", ""},
        CasoCabecera{"direccionEnUtf8", "From: \"P\xc3\xa9rez, Jos\xc3\xa9\" <jos\xc3\xa9@ejemplo.es>\r\n", "", "josé@ejemplo.es",
            "Pérez, José"},
        // Adjacent encoded words of one charset are decoded as the joined bytes.
        CasoCabecera{"iso2022jpPartidaEntrePalabras",
            "From: a@b.es\r\nSubject: " + palabraB("ISO-2022-JP", jis.first(7)) + " " + palabraB("ISO-2022-JP", jis.sliced(7)) + "\r\n",
            "こんにちは", "a@b.es", ""},
        CasoCabecera{"iso2022jpPalabrasCompletas",
            "Subject: " + palabraB("iso-2022-jp", "\x1b$B$3$s\x1b(B") + "\r\n\t" + palabraB("ISO-2022-JP", "\x1b$B$K$A$O\x1b(B") + "\r\n",
            "こんにちは", "", ""},
        CasoCabecera{"utf8ConRellenoYTextoAlrededor", "Subject: Re: =?UTF-8?B?w6k=?= =?UTF-8?B?w6nDqQ==?= =?UTF-8?B?w6k=?= y m\xe1s\r\n",
            "Re: éééé y más", "", ""},
        CasoCabecera{"juegosDistintosNoSeJuntan", "Subject: =?UTF-8?B?w6k=?= =?ISO-8859-1?Q?caf=E9?=\r\n", "écafé", "", ""},
        CasoCabecera{"nombreConRelleno", "From: =?UTF-8?B?Sm9zw6k=?= =?UTF-8?B?IFDDqXJleg==?= <jose@ejemplo.es>\r\n", "",
            "jose@ejemplo.es", "José Pérez"}),
    [](const ::testing::TestParamInfo<CasoCabecera>& i) { return std::string(i.param.nombre); });

// Part 2 is written as its decoded bytes, not as the base64 it travels in.
TEST(MensajeCorreo, guardarAdjuntoDecodificadoYNuncaSobrescribe)
{
    QTemporaryDir dir;
    MensajeCorreo m;
    m.cargar(MensajesPrueba::multipart());
    const QString ruta = dir.filePath(QStringLiteral("informe.pdf"));
    ASSERT_TRUE(m.guardarParte(2, ruta));
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray::fromBase64("JVBERi0xLjQKJcOkw7zDtsOfCg=="));
    f.close();

    // A file already there stays as it is.
    EXPECT_FALSE(m.guardarParte(4, ruta));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray::fromBase64("JVBERi0xLjQKJcOkw7zDtsOfCg=="));

    // A missing directory is not created, so the write fails. An index past the last part also
    // fails.
    EXPECT_FALSE(m.guardarParte(2, dir.filePath(QStringLiteral("no/existe/x.pdf"))));
    EXPECT_FALSE(m.guardarParte(99, dir.filePath(QStringLiteral("otro"))));
}

} // namespace

namespace {

// The charset name is not recognised, yet the 8-bit body is still turned into readable text
// instead of being lost.
TEST(MensajeCorreo, textoEnJuegoDeCaracteresDesconocido)
{
    MensajeCorreo m;
    m.cargar("Content-Type: text/plain; charset=x-inventado\r\nContent-Transfer-Encoding: 8bit\r\n\r\nCaf\xe9 solo\r\n");
    ASSERT_EQ(m.numeroPartes(), 1);
    EXPECT_EQ(m.textoParte(0), QStringLiteral("Café solo\r\n"));
}

} // namespace
