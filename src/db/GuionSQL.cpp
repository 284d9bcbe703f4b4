#include "db/GuionSQL.h"

QStringList dividirScript(const QString& script)
{
    QStringList sentencias;
    QString actual;
    bool conTexto = false; // something besides blanks and comments
    const auto cerrar = [&] {
        if (conTexto)
            sentencias << actual.trimmed();
        actual.clear();
        conTexto = false;
    };
    const qsizetype n = script.size();
    const auto en = [&](qsizetype i) { return i < n ? script.at(i) : QChar(); };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script.at(i);
        if (c == u'\'' || c == u'"' || c == u'`') {
            // Quoted text runs to its closing quote; a doubled quote, or a backslash
            // outside a quoted name, keeps it open.
            actual += c;
            conTexto = true;
            for (++i; i < n; ++i) {
                const QChar d = script.at(i);
                actual += d;
                if (d == u'\\' && c != u'`' && i + 1 < n) {
                    actual += script.at(++i);
                } else if (d == c) {
                    if (en(i + 1) != c)
                        break;
                    actual += script.at(++i);
                }
            }
        } else if (c == u'#' || (c == u'-' && en(i + 1) == u'-' && (i + 2 >= n || en(i + 2).isSpace()))) {
            while (i < n && script.at(i) != u'\n')
                ++i;
            if (i < n)
                actual += u'\n';
        } else if (c == u'/' && en(i + 1) == u'*') {
            // Kept: MySQL reads "/*! ... */" as part of the statement.
            const qsizetype fin = script.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype hasta = fin < 0 ? n : fin + 2;
            actual += QStringView(script).mid(i, hasta - i);
            if (en(i + 2) == u'!')
                conTexto = true;
            i = hasta - 1;
        } else if (c == u';') {
            cerrar();
        } else {
            actual += c;
            if (!c.isSpace())
                conTexto = true;
        }
    }
    cerrar();
    return sentencias;
}
