/*
 * Turns user and settings text into integers and dates, and dates back into text. analizarEntero
 * does the integer parsing, and convertirEntero wraps it, raising ErrorConversion where it returns
 * nothing. convertirFecha reads the day/month/year form that textoFechaCorta writes. fechaHoraSQL
 * reads database timestamps by fixed character positions instead of a general parser.
 */
#include "core/Conversiones.h"

#include "core/Errores.h"

#include <QRegularExpression>

#include <limits>

std::optional<int> analizarEntero(const QString& texto)
{
    QStringView t(texto);
    bool negativo = false;
    // The sign is taken before the base prefix, so "-0x10" gives -16, while "0x-10" fails the
    // digit check below.
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        negativo = t.front() == u'-';
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(u"0x") || t.startsWith(u"0X")) {
        base = 16;
        t = t.mid(2);
    } else if (t.startsWith(u'$')) {
        base = 16;
        t = t.mid(1);
    }
    if (t.isEmpty())
        return std::nullopt;
    // Only bare digits reach the Qt conversions, so they never see a second sign, blanks or a
    // prefix of their own.
    for (QChar c : t) {
        const char16_t u = c.unicode();
        const bool digito = u >= u'0' && u <= u'9';
        const bool hex = (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        const bool valido = digito || (base == 16 && hex);
        if (!valido)
            return std::nullopt;
    }
    bool ok = false;
    if (base == 16) {
        // Up to eight hex digits fill 32 bits, as "$FFFFFFFF" reads -1.
        const qulonglong v = t.toULongLong(&ok, 16);
        if (!ok || v > std::numeric_limits<quint32>::max())
            return std::nullopt;
        // Read as 32 bits: "0x80000000" is 2147483648, within the limit, and becomes the lowest
        // int.
        const int r = static_cast<int>(static_cast<quint32>(v));
        return negativo ? -r : r;
    }
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    // The range is checked after the sign is applied, so "-2147483648" fits while "2147483648"
    // does not.
    const qlonglong r = negativo ? -v : v;
    if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(r);
}

int convertirEntero(const QString& texto)
{
    if (auto v = analizarEntero(texto))
        return *v;
    throw ErrorConversion(QStringLiteral("'%1' no es un valor entero válido").arg(texto));
}

QDate convertirFecha(const QString& texto)
{
    static const QRegularExpression forma(QStringLiteral(R"(^\s*([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})\s*$)"));
    const QRegularExpressionMatch m = forma.match(texto);
    if (m.hasMatch()) {
        // QDate takes year, month, day in that order; an impossible day makes it invalid and falls
        // through to the error.
        const QDate fecha(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        if (fecha.isValid())
            return fecha;
    }
    throw ErrorConversion(QStringLiteral("'%1' no es una fecha válida").arg(texto));
}

QString textoFechaCorta(const QDate& fecha)
{
    return fecha.toString(QStringLiteral("dd/MM/yyyy"));
}

QDateTime fechaHoraSQL(QStringView t)
{
    // Separators are checked at fixed offsets before any digit is read; the fields sit at 0–3,
    // 5–6, 8–9, 11–12, 14–15 and 17–18.
    if (t.size() != 19 || t[4] != u'-' || t[7] != u'-' || t[10] != u' ' || t[13] != u':' || t[16] != u':')
        return {};
    bool ok = true;
    const auto numero = [&](qsizetype desde, qsizetype largo) {
        int n = 0;
        for (qsizetype i = desde; i < desde + largo; ++i) {
            const char16_t c = t[i].unicode();
            // A non-digit only clears ok; the number is still built, and it is discarded by the
            // check after both fields are read.
            if (c < u'0' || c > u'9')
                ok = false;
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    const QDate fecha(numero(0, 4), numero(5, 2), numero(8, 2));
    const QTime hora(numero(11, 2), numero(14, 2), numero(17, 2));
    if (!ok || !fecha.isValid() || !hora.isValid())
        return {};
    return QDateTime(fecha, hora);
}
