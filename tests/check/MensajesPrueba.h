#pragma once
// Fixture messages, each showing cases of the reading of a message.

#include <QByteArray>

namespace MensajesPrueba {

// Multipart: encoded From name and Subject, folded Received lines, read receipt, a text
// part, an HTML part and three attachments (plain name, RFC 2047 name, RFC 2231 name).
inline QByteArray multipart()
{
    return QByteArrayLiteral(
        "Return-Path: <ventas@ejemplo.es>\r\n"
        "Received: from mx.ejemplo.es (mx.ejemplo.es [192.0.2.7])\r\n"
        "\tby correo.local (Postfix) with ESMTP id 1234\r\n"
        "\tfor <ana@local>; Mon, 21 Jun 2010 12:00:00 +0000\r\n"
        "Received: from [10.1.2.3] (helo=pc) by mx.ejemplo.es (8.13.8/8.13.8)\r\n"
        "Message-Id: <abc.123@ejemplo.es>\r\n"
        "Date: Mon, 21 Jun 2010 12:00:00 +0000\r\n"
        "From: =?ISO-8859-1?Q?Jos=E9_P=E9rez?= <jose@ejemplo.es>\r\n"
        "To: ana@local\r\n"
        "Subject: =?UTF-8?B?TsOzbWluYSBkZSBqdW5pbw==?= =?KOI8-R?B?8NLJ18XU?=\r\n"
        "Disposition-Notification-To: Jose <acuse@ejemplo.es>\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"XYZ\"\r\n"
        "\r\n"
        "--XYZ\r\n"
        "Content-Type: text/plain; charset=ISO-8859-1\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "\r\n"
        "Hola, adjunto la n=F3mina.\r\n"
        ".l=EDnea que empieza con punto\r\n"
        "--XYZ\r\n"
        "Content-Type: text/html; charset=UTF-8\r\n"
        "\r\n"
        "<p>Hola</p>\r\n"
        "--XYZ\r\n"
        "Content-Type: application/pdf; name=\"informe.pdf\"\r\n"
        "Content-Disposition: attachment; filename=\"informe.pdf\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "JVBERi0xLjQKJcOkw7zDtsOfCg==\r\n"
        "--XYZ\r\n"
        "Content-Type: text/plain; name=\"=?ISO-8859-1?Q?n=F3mina.txt?=\"\r\n"
        "Content-Disposition: attachment; filename=\"=?ISO-8859-1?Q?n=F3mina.txt?=\"\r\n"
        "\r\n"
        "texto adjunto\r\n"
        "--XYZ\r\n"
        "Content-Type: application/zip\r\n"
        "Content-Disposition: attachment; filename*=UTF-8''a%C3%B1o%202010.zip\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "UEsDBA==\r\n"
        "--XYZ--\r\n");
}

// No Message-Id; sent through relay [192.0.2.7]; asks a receipt with Return-Receipt-To only.
inline QByteArray sinIdentificador()
{
    return QByteArrayLiteral(
        "Received: from relay (relay [192.0.2.7]) by mx\r\n"
        "Date: Mon, 21 Jun 2010 12:00:00 +0000\r\n"
        "From: a@ejemplo.es\r\n"
        "Subject: S\r\n"
        "Return-Receipt-To: <recibos@ejemplo.es>\r\n"
        "\r\n"
        "Solo texto.\r\n");
}

// Single-part text in 8 bits, a very long line and lines that begin with a dot.
inline QByteArray textoSimple(int largoLinea = 100000)
{
    return QByteArrayLiteral(
               "Message-Id: <simple@ejemplo.es>\r\n"
               "From: Ana <ana@ejemplo.es>\r\n"
               "Subject: Sencillo\r\n"
               "Content-Type: text/plain; charset=UTF-8\r\n"
               "Content-Transfer-Encoding: 8bit\r\n"
               "\r\n"
               "Ma\xc3\xb1" "ana\r\n"
               ".\r\n"
               "..dos\r\n")
        + QByteArray(largoLinea, 'x') + "\r\n";
}

// Seven text parts in a row, numbered in their bodies.
inline QByteArray sieteTextos()
{
    QByteArray m = QByteArrayLiteral(
        "Message-Id: <siete@ejemplo.es>\r\n"
        "From: b@ejemplo.es\r\n"
        "Subject: Siete\r\n"
        "Content-Type: multipart/mixed; boundary=\"B\"\r\n"
        "\r\n");
    for (int i = 1; i <= 7; ++i) {
        m += "--B\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nparte " + QByteArray::number(i) + "\r\n";
        if (i == 2)
            m += "--B\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n";
    }
    return m + "--B--\r\n";
}

// Multiparts nested niveles deep, with an attachment at the bottom.
inline QByteArray anidado(int niveles)
{
    QByteArray m = "From: a@ejemplo.es\r\nSubject: Hondo\r\nContent-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
    for (int i = 1; i < niveles; ++i)
        m += "--b" + QByteArray::number(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"b" + QByteArray::number(i)
            + "\"\r\n\r\n";
    const QByteArray ultimo = QByteArray::number(niveles - 1);
    m += "--b" + ultimo + "\r\nContent-Type: application/octet-stream\r\n"
         "Content-Disposition: attachment; filename=\"hondo.exe\"\r\n\r\nAAAA\r\n--b" + ultimo + "--\r\n";
    for (int i = niveles - 2; i >= 0; --i)
        m += "--b" + QByteArray::number(i) + "--\r\n";
    return m;
}

} // namespace MensajesPrueba
