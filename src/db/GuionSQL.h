#pragma once
// @short SQL text as MySQL reads it: quoted text, comments and code; scripts cut into their statements.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// What a piece of SQL text is.
enum class TrozoSQL {
    Codigo,         // outside quotes and comments
    Texto,          // quoted text or a quoted name, quotes included
    ComentarioLinea, // "-- " or "#" to the end of the line, the line's end excluded
    ComentarioBloque // "/* ... */"
};

// Hands the text to cada piece by piece, in order; the pieces put together are the text.
// Quoted text runs to its closing quote: a doubled quote, or a backslash outside a quoted
// name, keeps it open; an unclosed one runs to the end.
void recorrerSQL(QStringView sql, const std::function<void(TrozoSQL, QStringView)>& cada);

// A script cut into its statements at each ";" outside quoted text and comments.
// Line comments ("-- ", "#") are dropped, block comments kept; empty statements are skipped.
QStringList dividirScript(const QString& script);
