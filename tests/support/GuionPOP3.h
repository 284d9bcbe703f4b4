#pragma once
// @short Pieces of ServidorPOP3Guion scripts made from a mailbox's messages: the log-in,
// STAT, UIDL and each message's answers, byte for byte as the client must read them.

#include <QByteArray>
#include <QByteArrayList>

namespace GuionPOP3 {

// Greeting, CAPA (offering UIDL when asked) and USER and PASS accepted.
inline QByteArrayList entrada(bool uidl, const QByteArray& usuario = "ana", const QByteArray& clave = "clave")
{
    QByteArrayList g{"S: +OK listo", "C: CAPA"};
    g += uidl ? QByteArrayList{"S: +OK", "S: UIDL", "S: ."} : QByteArrayList{"S: -ERR no"};
    g += QByteArrayList{"C: USER " + usuario, "S: +OK", "C: PASS " + clave, "S: +OK dentro"};
    return g;
}

// The lines of a multi-line answer carrying these bytes (lines ended by CR LF), dot-stuffed,
// then its closing dot.
inline QByteArrayList cuerpo(const QByteArray& bytes)
{
    QByteArrayList r{"S: +OK"};
    QByteArrayList lineas = bytes.split('\n');
    if (!lineas.isEmpty() && lineas.last().isEmpty())
        lineas.removeLast();
    for (QByteArray l : lineas) {
        if (l.endsWith('\r'))
            l.chop(1);
        r << "S: " + (l.startsWith('.') ? "." + l : l);
    }
    r << "S: .";
    return r;
}

// The header as TOP n 0 gives it, its blank line included.
inline QByteArray cabecera(const QByteArray& mensaje)
{
    return mensaje.left(mensaje.indexOf("\r\n\r\n") + 4);
}

inline QByteArray numero(qint64 n)
{
    return QByteArray::number(n);
}
inline QByteArrayList stat(int mensajes, qint64 bytes)
{
    return {"C: STAT", "S: +OK " + numero(mensajes) + " " + numero(bytes)};
}
inline QByteArrayList uidl(const QByteArrayList& uids)
{
    QByteArrayList r{"C: UIDL", "S: +OK"};
    for (qsizetype i = 0; i < uids.size(); ++i)
        r << "S: " + numero(i + 1) + " " + uids[i];
    r << "S: .";
    return r;
}
inline QByteArrayList top(qint64 n, const QByteArray& mensaje)
{
    return QByteArrayList{"C: TOP " + numero(n) + " 0"} + cuerpo(cabecera(mensaje));
}
inline QByteArrayList list(qint64 n, qint64 tamano)
{
    return {"C: LIST " + numero(n), "S: +OK " + numero(n) + " " + numero(tamano)};
}
inline QByteArrayList retr(qint64 n, const QByteArray& mensaje)
{
    return QByteArrayList{"C: RETR " + numero(n)} + cuerpo(mensaje);
}
// TOP and LIST of a message read by its header.
inline QByteArrayList cabeceraYTamano(qint64 n, const QByteArray& mensaje)
{
    return top(n, mensaje) + list(n, mensaje.size());
}

} // namespace GuionPOP3
