#pragma once
// @short A POP3 server's answer as read: its status line and, for TOP, RETR, CAPA and UIDL, its lines.

#include <QByteArray>
#include <QString>

// The status line of an answer.
struct EstadoPOP3 {
    bool positiva = false;
    bool continuacion = false; // "+ challenge"
    QByteArray texto; // status line without "+OK"/"-ERR"
};

// The lines of a multi-line answer, un-dot-stuffed, each ended by CR LF.
struct CuerpoPOP3 {
    QByteArray contenido;
    QString exceso; // why reading stopped short; empty when the answer was whole
};

// A whole answer: its status line and, for a positive TOP or RETR, its lines.
struct RespuestaPOP3 {
    EstadoPOP3 estado;
    CuerpoPOP3 cuerpo;
};
