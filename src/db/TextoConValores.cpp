/*
 * Turns a statement and its values into one SQL text with each value written in as a MySQL
 * literal. recorrer walks the statement through recorrerSQL and copies quoted text and comments
 * unchanged. In code, it hands every "?" and ":name" to a callback. The two sustituir overloads
 * supply that callback: one takes values by position and the other by name. Each value goes
 * through literal, which relies on esNulo, texto and hexadecimal for its forms.
 */
#include "db/TextoConValores.h"

#include "db/GuionSQL.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <functional>

namespace TextoConValores {

namespace {

// Every byte becomes two hex digits inside X'…', so any content fits: bytes 0x00 0xff give
// X'00ff'.
QString hexadecimal(const QByteArray& bytes)
{
    return QStringLiteral("X'") + QString::fromLatin1(bytes.toHex()) + QLatin1Char('\'');
}

QString texto(const QString& s)
{
    bool plano = true;
    // One backslash or control character anywhere sends the whole string in hex, so "a\nb" becomes
    // _utf8mb4 X'610a62'.
    for (const QChar c : s)
        if (c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            plano = false;
            break;
        }
    if (!plano)
        return QStringLiteral("_utf8mb4 ") + hexadecimal(s.toUtf8());
    QString r;
    r.reserve(s.size() + 2);
    r += QLatin1Char('\'');
    // Only the single quote is doubled, so it's becomes 'it''s'; the scan above has already
    // excluded backslashes and control characters.
    for (const QChar c : s) {
        if (c == QLatin1Char('\''))
            r += QLatin1Char('\'');
        r += c;
    }
    r += QLatin1Char('\'');
    return r;
}

// Letters and digits by Unicode plus '_' form the name after ':', so ":1" is also taken as a named
// mark.
bool esNombre(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Copies the statement, handing each placeholder outside quotes and comments to poner.
QString recorrer(const QString& sql, const std::function<QString(qsizetype indice, QStringView nombre)>& poner)
{
    QString r;
    r.reserve(sql.size() + 64);
    // Counts '?' across all code pieces, so the index is the mark's order in the whole statement.
    qsizetype posicion = 0;
    recorrerSQL(sql, [&](TrozoSQL tipo, QStringView trozo) {
        // Quoted text, backquoted names and comments are copied unchanged, so marks inside them
        // stay text.
        if (tipo != TrozoSQL::Codigo) {
            r += trozo;
            return;
        }
        const qsizetype n = trozo.size();
        for (qsizetype i = 0; i < n;) {
            const QChar c = trozo[i];
            if (c == u'?') {
                r += poner(posicion++, {});
                ++i;
            } else if (c == u':' && i + 1 < n && esNombre(trozo[i + 1]) && (i == 0 || trozo[i - 1] != u':')) {
                qsizetype j = i + 1;
                while (j < n && esNombre(trozo[j]))
                    ++j;
                // Named marks get index -1 and the name without its colon.
                r += poner(-1, trozo.sliced(i + 1, j - i - 1));
                i = j;
            } else {
                r += c;
                ++i;
            }
        }
    });
    return r;
}

// Null as the driver takes it when binding: a null text, bytes or date too.
bool esNulo(const QVariant& v)
{
    // Invalid or null variants count as null first; the switch then catches texts, bytes, dates
    // and times whose held value is null.
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return v.toString().isNull();
    case QMetaType::QByteArray:
        return v.toByteArray().isNull();
    case QMetaType::QDate:
        return v.toDate().isNull();
    case QMetaType::QTime:
        return v.toTime().isNull();
    case QMetaType::QDateTime:
        return v.toDateTime().isNull();
    default:
        return false;
    }
}

} // namespace

QString literal(const QVariant& v)
{
    if (esNulo(v))
        return QStringLiteral("NULL");
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        // Booleans are written as 1 and 0.
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return QString::number(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return QString::number(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // A server stores no infinity nor NaN.
        return std::isfinite(d) ? QString::number(d, 'g', 17) : QStringLiteral("NULL");
    }
    case QMetaType::QByteArray:
        return hexadecimal(v.toByteArray());
    case QMetaType::QDate:
        // The date pattern is fixed, so the literal does not depend on the locale.
        return QStringLiteral("DATE'") + v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
    case QMetaType::QTime:
        return QStringLiteral("TIME'") + v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char('\'');
    case QMetaType::QDateTime: {
        const QDateTime f = v.toDateTime();
        // A date-time that is not null but invalid also becomes NULL.
        if (!f.isValid())
            return QStringLiteral("NULL");
        return QStringLiteral("TIMESTAMP'") + f.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('\'');
    }
    default:
        // Every other type, QString included, is written from its text form.
        return texto(v.toString());
    }
}

QString sustituir(const QString& sql, const QVariantList& posicionales)
{
    return recorrer(sql, [&](qsizetype indice, QStringView nombre) {
        // In the positional form, a ":name" mark is written back as it was.
        if (indice < 0)
            return QLatin1Char(':') + nombre.toString();
        // An index past the list's end gives an invalid QVariant, which literal writes as NULL.
        return literal(posicionales.value(indice));
    });
}

QString sustituir(const QString& sql, const QVariantMap& nombrados)
{
    return recorrer(sql, [&](qsizetype indice, QStringView nombre) {
        // In the named form, a "?" mark stays as it is.
        if (indice >= 0)
            return QStringLiteral("?");
        const QString clave = nombre.toString();
        auto it = nombrados.constFind(clave);
        if (it == nombrados.cend())
            it = nombrados.constFind(QLatin1Char(':') + clave);
        return literal(it == nombrados.cend() ? QVariant() : *it);
    });
}

} // namespace TextoConValores
