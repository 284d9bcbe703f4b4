#pragma once
// @short The record of one message found by a check; fields named after the columns of `recibidos`.

#include <QDateTime>
#include <QString>
#include <QStringList>

struct TDatosEmail {
    qint64 NUMERO = 0;       // number in the mailbox during this session, 1..N
    QDateTime FECHA;         // Date header in local time; invalid ("zero") when missing or not read
    QString DESDE;           // address part of From
    QString DESDENOMBRE;     // display-name part of From
    QString remitente;       // "name <address>", or the address alone
    QString ASUNTO;          // decoded Subject
    double TAMANO = 0;       // size as the server reports it; -1 when it reports none
    QString PARA;            // read-receipt address (Disposition-Notification-To, else Return-Receipt-To)
    QString IP;              // obtenerIPOrigen of the header lines
    QString ADJUNTO;         // attachment file names joined by " | "
    QString DETALLE;         // every header line followed by CR LF
    QString CONTENIDO1;      // CONTENIDOk: the k-th text part, in message order
    QString CONTENIDO2;
    QString CONTENIDO3;
    QString CONTENIDO4;
    QString CONTENIDO5;
    QString CONTENIDO6;
    QString ID;              // Message-Id, or the composed identifier
    // Who the message is on its server, beside the columns: its UIDL (when the server
    // offers UIDL) and the SHA-256, in hex, of its header as judged.
    QString uidl;
    QString huella;
    // The text parts of the body's first lines, read for the learned score alone when the
    // check keeps no content (CONTENIDOk empty): never written to a row.
    QStringList textosPuntuacion;
    // The server says another session removed it (it still counts it until that session
    // ends): there is nothing to record.
    bool expurgado = false;
    // The server never handed over the header (refused or lost on the way): the
    // message is recorded, but never judged, deleted or learnt from.
    bool sinLeer = false;
    // Why the message was not read whole when the check wanted it (too big, or its reading
    // failed at several checks): it is recorded by its header with this note, and never deleted.
    QString notaLectura;
};

// Text kept of one part (CONTENIDO1..6) and of the header (DETALLE), in characters.
inline constexpr qsizetype limiteTextoGuardado = 1024 * 1024;
