#pragma once
// @short Messages kept on disk (a Maildir or an mbox file) read into message records, for learning from old mail.

#include "core/TDatosEmail.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Messages bigger than this in a mailbox on disk are skipped: no real message is, and
// reading one must not take all memory. It bounds what is read, whatever the file claims.
inline constexpr qsizetype limiteMensajeBuzon = 64 * 1024 * 1024;
// Unreadable files named one by one; past these only their count is told.
inline constexpr qsizetype ilegiblesNombrados = 5;

struct OpcionesBuzon {
    qsizetype limiteMensaje = limiteMensajeBuzon;
    // Asked between messages and when a read is interrupted by a signal: true stops the walk.
    std::function<bool()> detener;
};

// What a walk through a mailbox found. Every file of a folder ends up in one count, or is a
// folder itself (not counted).
struct ResumenBuzon {
    qsizetype leidos = 0;     // handed over
    qsizetype grandes = 0;    // over the limit
    qsizetype ilegibles = 0;  // could not be opened or read, or are not regular files
    qsizetype noMensajes = 0; // no header field before the first blank line, or binary
    bool interrumpido = false;
    bool esMbox = false;
    qsizetype ficherosSinLeer = 0; // a folder's files not reached when stopped
    qint64 bytesSinLeer = 0;       // the part of an mbox not reached when stopped
    QStringList motivosIlegibles;  // "path: reason", the first ilegiblesNombrados of them
};

// Hands each message of a Maildir (the files of its cur/ and new/, or of a folder of
// message files) or of an mbox file to `cada`, in name or file order. Only regular files
// are read (a link only when it leads to one) and never more than the limit of each.
// Raises ErrorFichero, before handing anything, when the path or one of the folders to
// walk cannot be read or listed, or is neither a folder nor a regular file.
ResumenBuzon recorrerBuzon(const QString& ruta, const std::function<void(const QByteArray&)>& cada,
    const OpcionesBuzon& opciones = {});

// True when the bytes start like a message: a header field "Name: value" first (after an
// mbox "From " line, if any) and no NUL byte before the first blank line.
bool pareceMensaje(QByteArrayView bytes);

// The record a check would make of a whole message, every text part and attachment name
// included whatever the settings say.
TDatosEmail datosDeMensaje(const QByteArray& bytes);
