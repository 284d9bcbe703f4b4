#pragma once
// @short Secrets (passwords, tokens) taken out of any text meant for a person or a log.

#include <QByteArray>
#include <QString>
#include <QStringList>

// Every secret in texto replaced with "***", in each form it may have travelled and come
// back in: as it is, in any letter case, its UTF-8 bytes read as Latin-1, and
// percent-encoded (either case of the hex digits, a space as "+" too). Derived forms (the
// base64 of a SASL answer) are given as secrets of their own. Empty secrets are ignored.
QString ocultarSecretos(QString texto, const QStringList& secretos);
