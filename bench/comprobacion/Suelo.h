#pragma once
// @short The floor of a check: the least a POP3 client can do to send its commands for every message.

#include <QList>
#include <QSslCertificate>
#include <QString>

namespace Suelo {

struct Recorrido {
    int mensajes = 0;
    qint64 bytes = 0;
};

// Logs in like the check (CAPA, STLS, USER, PASS), sends STAT, then "TOP n 0", "LIST n"
// and "RETR n" for every message, and keeps nothing but a byte count. Pipelined
// (RFC 2449), the commands of the next enVuelo messages are always on their way while an
// answer is read: the protocol's own limit.
Recorrido recorrerBuzon(const QString& servidor, const QString& usuario, const QString& contrasena,
    const QList<QSslCertificate>& certificados, int enVuelo = 0);

}
