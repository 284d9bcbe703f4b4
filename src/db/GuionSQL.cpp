/*
 * Splits SQL text into pieces. recorrerSQL walks it once and hands each quoted text, line comment
 * and block comment to a callback, with the code between them handed over as Codigo pieces, in
 * order and without gaps. dividirScript uses it to cut a script into statements at semicolons that
 * lie in plain code.
 */
#include "db/GuionSQL.h"

void recorrerSQL(QStringView sql, const std::function<void(TrozoSQL, QStringView)>& cada)
{
    const qsizetype n = sql.size();
    const auto en = [&](qsizetype i) { return i < n ? sql.at(i) : QChar(); };
    qsizetype codigo = 0; // where the code not yet handed over begins
    const auto pieza = [&](TrozoSQL tipo, qsizetype desde, qsizetype hasta) {
        if (desde > codigo)
            cada(TrozoSQL::Codigo, sql.sliced(codigo, desde - codigo));
        cada(tipo, sql.sliced(desde, hasta - desde));
        codigo = hasta;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"' || c == u'`') {
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                const QChar d = sql.at(j);
                // A backslash escapes the next character inside single and double quotes but not
                // inside backticks. A doubled quote stays inside, so 'it''s' is one text, and an
                // unclosed quote runs to the end of the input.
                if (d == u'\\' && c != u'`' && j + 1 < n) {
                    ++j;
                } else if (d == c) {
                    if (en(j + 1) != c)
                        break;
                    ++j;
                }
            }
            const qsizetype fin = std::min(j + 1, n);
            pieza(TrozoSQL::Texto, i, fin);
            i = fin;
        } else if (c == u'#' || (c == u'-' && en(i + 1) == u'-' && (i + 2 >= n || en(i + 2).isSpace()))) {
            qsizetype fin = sql.indexOf(u'\n', i);
            fin = fin < 0 ? n : fin;
            pieza(TrozoSQL::ComentarioLinea, i, fin);
            i = fin;
        } else if (c == u'/' && en(i + 1) == u'*') {
            const qsizetype cierre = sql.indexOf(u"*/", i + 2);
            const qsizetype fin = cierre < 0 ? n : cierre + 2;
            pieza(TrozoSQL::ComentarioBloque, i, fin);
            i = fin;
        } else {
            ++i;
        }
    }
    if (n > codigo)
        cada(TrozoSQL::Codigo, sql.sliced(codigo));
}

QStringList dividirScript(const QString& script)
{
    QStringList sentencias;
    QString actual;
    bool conTexto = false; // something besides blanks and comments
    const auto cerrar = [&] {
        // Pieces made only of blanks and ordinary comments add no statement, so ';;' gives none.
        if (conTexto)
            sentencias << actual.trimmed();
        actual.clear();
        conTexto = false;
    };
    recorrerSQL(script, [&](TrozoSQL tipo, QStringView trozo) {
        switch (tipo) {
        case TrozoSQL::Texto:
            actual += trozo;
            conTexto = true;
            break;
        case TrozoSQL::ComentarioLinea:
            break;
        case TrozoSQL::ComentarioBloque:
            // Kept: MySQL reads "/*! ... */" as part of the statement.
            actual += trozo;
            if (trozo.startsWith(u"/*!"))
                conTexto = true;
            break;
        case TrozoSQL::Codigo:
            for (const QChar c : trozo) {
                // The semicolon itself is dropped: 'a; b' gives 'a' and 'b', and the final cerrar
                // keeps the last one even without a closing semicolon.
                if (c == u';') {
                    cerrar();
                } else {
                    actual += c;
                    if (!c.isSpace())
                        conTexto = true;
                }
            }
            break;
        }
    });
    cerrar();
    return sentencias;
}
