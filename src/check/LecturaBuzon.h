#pragma once
// @short Messages kept on disk (a Maildir or an mbox file) read into message records, for learning from old mail.

#include "core/TDatosEmail.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Messages bigger than this in a mailbox on disk are skipped: no real message is, and
// reading one must not take all memory.
inline constexpr qsizetype limiteMensajeBuzon = 64 * 1024 * 1024;

// Hands each message of a Maildir (the files of its cur/ and new/, or of a folder of
// message files) or of an mbox file to `cada`, in name or file order. Returns how many.
// Raises ErrorFichero when the path is neither a folder nor a readable file.
qsizetype recorrerBuzon(const QString& ruta, const std::function<void(const QByteArray&)>& cada);

// The record a check would make of a whole message, every text part and attachment name
// included whatever the settings say.
TDatosEmail datosDeMensaje(const QByteArray& bytes);
