#pragma once
// @short The block of header lines of ours that opens a copy in the Papelera: where the
// message came from and when it was deleted, written and read back.

#include "check/Papelera.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <utility>

namespace BloquePapelera {

inline const QByteArray prefijo = QByteArrayLiteral("X-Velmoran-");
// Each later deletion of a message that already has its copy, just above the closing line.
inline const QByteArray campoIntento = QByteArrayLiteral("Intento");
// The line that opens a block and says its length in bytes, the line itself included, so
// a reader takes exactly the block whatever the values in it (a Message-Id of any length).
inline const QByteArray campoLargo = QByteArrayLiteral("Bloque");
inline constexpr int cifrasLargo = 10;
// The largest header block of ours a reader takes when it does not say its length (copies
// of earlier versions): a few short values.
inline constexpr qsizetype limiteBloque = 64 * 1024;
// The largest block that says its length: a message header is at most 8 MB, and the block
// carries at most its identifier, encoded, beside a few short values.
inline constexpr qsizetype limiteBloqueDeclarado = 32 * 1024 * 1024;

// A date as the block writes it.
QString fechaTexto(const QDateTime& fecha);

// The block for a copy first made at fecha, with the later deletions `intentos`.
QByteArray bloqueCabecera(const OrigenCopia& o, const QDateTime& fecha, const QList<QDateTime>& intentos = {});

// Our header block at the start of a copy: its values and its length in bytes. A block is
// ours only from the file's first byte to its closing line; without that line there is
// none, and the whole file is the message.
struct Bloque {
    bool propio = false;
    // The bytes ended before the block did: more of the file may close it.
    bool incompleto = false;
    // The length the block says it has (0 when it does not say): what a reader must read.
    qsizetype largoDeclarado = 0;
    OrigenCopia origen;
    QDateTime fecha; // the first deletion
    QList<QDateTime> intentos; // the later ones, in the order they were made
    qsizetype largo = 0;

    // The last time the program deleted the message: what the copy's age counts from.
    QDateTime ultima() const
    {
        QDateTime r = fecha;
        for (const QDateTime& f : intentos)
            if (f.isValid() && (!r.isValid() || f > r))
                r = f;
        return r;
    }
};

// The block that opens these bytes, if any.
Bloque leerBloque(const QByteArray& bytes);

} // namespace BloquePapelera
