#pragma once
// @short A statement with its values written in as literals, for a server reached over the network.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// The driver's prepared statements cost a server two round trips a run (reset, execute)
// and four for a statement run once (prepare, reset, execute, close). Written into the
// text, a statement is one. No value can leave its literal: texts are quoted with only
// the quote doubled, or, when they hold a backslash or a control character that a
// server's mode could read differently, sent as hexadecimal UTF-8; bytes always as
// hexadecimal; numbers, dates and times in forms that do not depend on the locale.
namespace TextoConValores {

// The value as a MySQL literal; NULL for a null or invalid one.
QString literal(const QVariant& valor);

// The statement with each "?" replaced by the next value, or each ":name" by the value of
// that name (with or without its ':' in the map); a placeholder with no value becomes
// NULL, as an unbound one would. Marks inside quotes, backquotes and comments are text.
QString sustituir(const QString& sql, const QVariantList& posicionales);
QString sustituir(const QString& sql, const QVariantMap& nombrados);

} // namespace TextoConValores
