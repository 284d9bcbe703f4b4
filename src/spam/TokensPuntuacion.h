#pragma once
// @short The learned score's tokens: what of a message is counted, and the key each is stored under.

#include <QString>
#include <QStringList>

struct TDatosEmail;

// Distinct tokens taken from one message; what a huge message has beyond them adds little.
inline constexpr int limiteTokens = 400;
// Characters of a token stored for reading; the key is made of the whole token.
inline constexpr qsizetype tokenGuardado = 100;

// The tokens of a message, each once: words of the subject and the text parts, the sender's
// address and domain, the domains of links, attachment names and kinds, some header fields.
QStringList tokensMensaje(const TDatosEmail& m);
// The stable 64-bit key a token (or a message identifier) is stored under; never 0.
qint64 claveToken(const QString& texto);
