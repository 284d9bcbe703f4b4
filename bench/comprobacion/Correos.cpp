/*
 * Builds the benchmark's mailbox from nothing but a message number, so the same number always
 * gives the same bytes. clase picks which rule should decide a message, and mensaje writes the
 * headers and a quoted-printable or multipart body around that choice. Every varying choice (size,
 * attachments, header style, date) comes from the number through repartido or a remainder. The
 * public value functions turn an index j into the addresses, subjects, IPs and words that mensaje
 * plants, and the header pairs them with the values the fixture database holds.
 */
#include "comprobacion/Correos.h"

#include <QStringList>

#include <cmath>

namespace Correos {

namespace {

// Evenly spread values in [0, 1): any prefix of the mailbox has the same mix of sizes
// and kinds as the whole, so the two mailbox sizes compare message for message.
double repartido(int numero, double paso)
{
    // Only the fractional part is kept: numero 3 with paso 0.5 gives 1.5, so the result is 0.5,
    // and the integer part in entera is dropped.
    double entera = 0;
    return std::modf(numero * paso, &entera);
}

// Eight lines of text with accented letters and symbols, cycled by textoRelleno. That code
// hard-codes the count 8, so it must stay in step with this array.
const char* const frases[] = {
    "Le escribo para confirmar la reunión del próximo jueves en la oficina.",
    "Adjunto encontrará el presupuesto revisado con las cantidades acordadas.",
    "Quedamos pendientes de su respuesta antes del cierre del trimestre.",
    "Según lo hablado, el envío saldrá mañana por la mañana desde Zaragoza.",
    "Por favor, revise los datos de facturación y compruebe la dirección.",
    "Un cordial saludo y gracias por su atención, señora Muñoz.",
    "El informe incluye las cifras de ventas de enero, febrero y marzo.",
    "¿Podría enviarme la documentación firmada antes del día quince?",
};

QByteArray citable(const QByteArray& utf8)
{
    // Quoted-printable for one short line: 8-bit bytes and "=" are escaped.
    QByteArray r;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        // For example é, whose UTF-8 bytes are C3 A9, becomes =C3=A9. rightJustified pads to two
        // hex digits, although below 128 only '=' (3D) is escaped.
        if (b >= 128 || b == '=')
            r += '=' + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
        else
            r += c;
    }
    return r;
}

// estilo picks one of three header forms: 0 gives the raw UTF-8 bytes, 1 an RFC 2047 B (base64)
// word, and any other value a Q word in Latin-1.
QByteArray palabraCodificada(const QString& texto, int estilo)
{
    if (estilo == 0)
        return texto.toUtf8();
    if (estilo == 1)
        return "=?UTF-8?B?" + texto.toUtf8().toBase64() + "?=";
    // Q encoding in Latin-1: spaces as "_", the rest as in quoted-printable.
    QByteArray q;
    for (const char c : texto.toLatin1()) {
        const auto b = static_cast<unsigned char>(c);
        // Inside a Q word, '=', '?' and '_' delimit the word or stand for a space, so they are
        // escaped like 8-bit bytes. '!' and ':' are escaped as well.
        if (b == ' ')
            q += '_';
        else if (b >= 128 || b == '=' || b == '?' || b == '_' || b == '!' || b == ':')
            q += '=' + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
        else
            q += c;
    }
    return "=?ISO-8859-1?Q?" + q + "?=";
}

// Bytes that do not compress, as an attachment's content would be.
QByteArray binario(qsizetype largo, quint32 semilla)
{
    // A 32-bit xorshift generator with shifts 13, 17 and 5 gives one low byte per step. The seed
    // is mixed by a multiply and add before the first step.
    QByteArray r(largo, Qt::Uninitialized);
    quint32 x = semilla * 2654435761u + 1;
    for (qsizetype i = 0; i < largo; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        r[i] = static_cast<char>(x & 0xff);
    }
    return r;
}

QByteArray base64EnLineas(const QByteArray& datos)
{
    const QByteArray b = datos.toBase64();
    QByteArray r;
    // Room is reserved for a CRLF after each 76-character line, plus two bytes for the last,
    // shorter line. For example, 200 base64 characters become lines of 76, 76 and 48.
    r.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76)
        r += b.mid(i, 76) + "\r\n";
    return r;
}

QByteArray textoRelleno(qsizetype bytes, int numero)
{
    QByteArray r;
    int k = numero;
    // Whole quoted-printable lines are appended, starting at phrase numero % 8, until the size
    // reaches bytes. The result can pass bytes by up to one line, and with bytes at or below zero
    // it is empty.
    while (r.size() < bytes)
        r += citable(QByteArray(frases[k++ % 8])) + "\r\n";
    return r;
}

QByteArray fecha(int numero)
{
    // Every field comes from a remainder of numero. numero 30 gives Mon, day 3, 06:30:30: 30 % 5 =
    // 0, 1 + 30 % 28 = 3, 30 % 24 = 6, 30 % 60 = 30 and 210 % 60 = 30.
    return QStringLiteral("Date: %1, %2 Dec 2026 %3:%4:%5 +0100\r\n")
        .arg(QStringList{QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Thu"),
            QStringLiteral("Fri")}[numero % 5])
        .arg(1 + numero % 28)
        .arg(numero % 24, 2, 10, QLatin1Char('0'))
        .arg(numero % 60, 2, 10, QLatin1Char('0'))
        .arg((numero * 7) % 60, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

} // namespace

QString remitenteConfianza(int j)
{
    return QStringLiteral("amigo%1@empresa%2.es").arg(j).arg(j % 37);
}

QString asuntoConfianza(int j)
{
    return QStringLiteral("Proyecto Álamo %1: informe de situación").arg(j);
}

QString ipSpam(int j)
{
    return QStringLiteral("203.%1.%2.%3").arg(j % 7).arg(j / 7 % 250).arg(1 + j % 200);
}

QString remitenteSpam(int j)
{
    return QStringLiteral("ofertas%1@promo%2.biz").arg(j).arg(j % 53);
}

QString asuntoSpam(int j)
{
    return QStringLiteral("¡Gane un crucero por el Caribe! Referencia %1").arg(j);
}

QString palabraNoExacta(int j)
{
    return QStringLiteral("superchollo%1x").arg(j);
}

Clase clase(int numero)
{
    // The thresholds split [0, 1) into 15% trusted sender, 5% trusted subject, 7% each for spam by
    // IP, sender and subject, 9% spam by content and 50% normal. Because repartido spreads u
    // evenly, any run of consecutive numbers stays close to these shares.
    const double u = repartido(numero, 0.5698402909980532);
    if (u < 0.15)
        return Clase::RemitenteConfianza;
    if (u < 0.20)
        return Clase::AsuntoConfianza;
    if (u < 0.27)
        return Clase::SpamIP;
    if (u < 0.34)
        return Clase::SpamDesde;
    if (u < 0.41)
        return Clase::SpamAsunto;
    if (u < 0.50)
        return Clase::SpamContenido;
    return Clase::Normal;
}

QByteArray mensaje(int numero)
{
    const Clase c = clase(numero);
    // Sizes spread evenly on a logarithmic scale from 2 KB to 200 KB.
    const qsizetype tamano = static_cast<qsizetype>(2048.0 * std::pow(100.0, repartido(numero, 0.6180339887498949)));
    const bool conAdjuntos = repartido(numero, 0.7548776662466927) < 0.2;
    // The style rotates for the From name. The subject takes the next style, so the two headers of
    // one message never share a style.
    const int estilo = numero % 3;

    QString desde = QStringLiteral("cliente%1@ejemplo%2.com").arg(numero).arg(numero % 97);
    QString nombre = QStringLiteral("José Pérez %1").arg(numero % 500);
    QString asunto = QStringLiteral("Re: pedido %1 de material de oficina").arg(numero);
    QString ipExterna = QStringLiteral("198.51.100.%1").arg(numero % 250);
    // Set only for SpamIP. That message drops the local Received line and the laptop one below, so
    // the line carrying ipExterna is its first Received header.
    bool unSoloSalto = false;
    switch (c) {
    case Clase::RemitenteConfianza:
        // numero % 1000 stays within the thousand trusted indices. The spam values below use
        // 0..1599 and the content words 0..82.
        desde = remitenteConfianza(numero % 1000);
        nombre = QStringLiteral("Amigo Núñez %1").arg(numero % 1000);
        break;
    case Clase::AsuntoConfianza:
        asunto = asuntoConfianza(numero % 1000);
        break;
    case Clase::SpamIP:
        ipExterna = ipSpam(numero % 1600);
        unSoloSalto = true;
        break;
    case Clase::SpamDesde:
        desde = remitenteSpam(numero % 1600);
        break;
    case Clase::SpamAsunto:
        asunto = asuntoSpam(numero % 1600);
        break;
    case Clase::SpamContenido:
        asunto = QStringLiteral("Solo hoy: %1 en electrónica").arg(palabraNoExacta(numero % 83));
        break;
    case Clase::Normal:
        break;
    }

    QByteArray m;
    m += "Return-Path: <" + desde.toUtf8() + ">\r\n";
    m += "Delivered-To: buzon@local\r\n";
    // Received lines are newest first, as relays add them: local delivery, then the hop from the
    // sender's outbound host carrying ipExterna, then that host's own line.
    if (!unSoloSalto)
        m += "Received: from mx.local (mx.local [127.0.0.1])\r\n"
             "\tby correo.local (Postfix) with LMTP id 7C1A2B3D4E\r\n"
             "\tfor <buzon@local>; Tue, 15 Dec 2026 09:00:00 +0100\r\n";
    m += "Received: from salida.remitente.example (salida.remitente.example [" + ipExterna.toLatin1() + "])\r\n"
         "\tby mx.local (Postfix) with ESMTPS id 4F2E1D0C9B\r\n"
         "\tfor <buzon@local>; Tue, 15 Dec 2026 08:59:58 +0100\r\n";
    m += "Received: by salida.remitente.example with SMTP id a1b2c3d4e5f6;\r\n"
         "\tTue, 15 Dec 2026 08:59:57 +0100\r\n";
    if (!unSoloSalto && numero % 2 == 0)
        m += "Received: from [10." + QByteArray::number(numero % 200) + ".3.7] (helo=portatil) by salida.remitente.example\r\n";
    m += "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=remitente.example; s=sel1;\r\n"
         "\th=from:to:subject:date:message-id; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\r\n"
         "\tb=dzdVyOfAKCdLXdJOc9G2q8LoXSlEniSbav+yuU4zGeeruD00lszZVoG4ZHRNiYzR\r\n";
    // Every 25th message has no Message-Id and every 11th asks for a read receipt, so these less
    // common headers also occur.
    if (numero % 25 != 0)
        m += "Message-Id: <" + QByteArray::number(numero) + ".1765785600@remitente.example>\r\n";
    m += fecha(numero);
    m += "From: " + palabraCodificada(nombre, estilo) + " <" + desde.toUtf8() + ">\r\n";
    m += "To: buzon@local\r\n";
    m += "Subject: " + palabraCodificada(asunto, (estilo + 1) % 3) + "\r\n";
    if (numero % 11 == 0)
        m += "Disposition-Notification-To: <" + desde.toUtf8() + ">\r\n";
    m += "X-Mailer: Cliente de correo 3.1\r\nMIME-Version: 1.0\r\n";

    if (!conAdjuntos) {
        m += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
        // A single-part body is padded to the target size, counting the headers already written.
        m += textoRelleno(tamano - m.size(), numero);
        return m;
    }

    // Quoted-printable escapes every '=', so a boundary starting with "=_" cannot occur inside the
    // text parts.
    const QByteArray frontera = "=_frontera_" + QByteArray::number(numero);
    m += "Content-Type: multipart/mixed; boundary=\"" + frontera + "\"\r\n\r\n";
    m += "This is a multi-part message in MIME format.\r\n";
    m += "--" + frontera + "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    m += textoRelleno(600, numero);
    m += "--" + frontera + "\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    m += "<html><body><p>" + textoRelleno(400, numero + 1) + "</p></body></html>\r\n";

    // There are one to three attachments, chosen by numero % 3. resto is sized so that, after
    // base64 grows the bytes by 4/3 and each part adds about 400 header bytes, the message comes
    // near tamano. With tamano 100000, 3000 bytes already written and two attachments, each gets
    // (100000 - 3000 - 800) * 3 / 4 / 2 = 36075 bytes. No attachment gets fewer than 300.
    const int adjuntos = 1 + numero % 3;
    const qsizetype resto = std::max<qsizetype>(300, (tamano - m.size() - 400 * adjuntos) * 3 / 4 / adjuntos);
    for (int a = 0; a < adjuntos; ++a) {
        m += "--" + frontera + "\r\n";
        // The three attachments use, in order, a plain name, an RFC 2047 encoded name and an RFC
        // 2231 filename*.
        if (a == 0)
            m += "Content-Type: application/pdf; name=\"informe_" + QByteArray::number(numero) + ".pdf\"\r\n"
                 "Content-Disposition: attachment; filename=\"informe_" + QByteArray::number(numero) + ".pdf\"\r\n";
        else if (a == 1)
            m += "Content-Type: application/vnd.ms-powerpoint; name=\"=?UTF-8?Q?presentaci=C3=B3n_" + QByteArray::number(numero)
                + ".pptx?=\"\r\nContent-Disposition: attachment; filename=\"=?UTF-8?Q?presentaci=C3=B3n_"
                + QByteArray::number(numero) + ".pptx?=\"\r\n";
        else
            m += "Content-Type: application/zip\r\n"
                 "Content-Disposition: attachment; filename*=UTF-8''a%C3%B1o_" + QByteArray::number(numero) + ".zip\r\n";
        m += "Content-Transfer-Encoding: base64\r\n\r\n";
        // The seed numero * 3 + a differs for each attachment of one message.
        m += base64EnLineas(binario(resto, static_cast<quint32>(numero * 3 + a)));
    }
    m += "--" + frontera + "--\r\n";
    return m;
}

} // namespace Correos
