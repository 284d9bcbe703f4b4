/*
 * Turns an HTML body into plain text in one left-to-right pass. Conversor walks the string and
 * sends tags to etiqueta, character references to referencia and every other character to texto,
 * all of which append to salida_. Block tags add line ends through finDeLinea, and white space is
 * folded by a pending-space flag. terminar then trims line ends, keeps at most one empty line in a
 * row and turns no-break spaces into spaces. The three tag sets decide which elements are skipped
 * whole, which are set off by an empty line and which get a line of their own.
 */
#include "view/TextoHTML.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// The named references mail in Spanish meets; any other stays as written.
const QHash<QString, char32_t>& entidades()
{
    // Built once, on first use. referencia looks names up case-sensitively, so "Aacute" and
    // "aacute" are separate entries.
    static const QHash<QString, char32_t> t = {
        {QStringLiteral("amp"), U'&'}, {QStringLiteral("lt"), U'<'}, {QStringLiteral("gt"), U'>'},
        {QStringLiteral("quot"), U'"'}, {QStringLiteral("apos"), U'\''}, {QStringLiteral("nbsp"), U'\u00A0'},
        {QStringLiteral("aacute"), U'á'}, {QStringLiteral("eacute"), U'é'}, {QStringLiteral("iacute"), U'í'},
        {QStringLiteral("oacute"), U'ó'}, {QStringLiteral("uacute"), U'ú'}, {QStringLiteral("Aacute"), U'Á'},
        {QStringLiteral("Eacute"), U'É'}, {QStringLiteral("Iacute"), U'Í'}, {QStringLiteral("Oacute"), U'Ó'},
        {QStringLiteral("Uacute"), U'Ú'}, {QStringLiteral("ntilde"), U'ñ'}, {QStringLiteral("Ntilde"), U'Ñ'},
        {QStringLiteral("uuml"), U'ü'}, {QStringLiteral("Uuml"), U'Ü'}, {QStringLiteral("agrave"), U'à'},
        {QStringLiteral("egrave"), U'è'}, {QStringLiteral("ograve"), U'ò'}, {QStringLiteral("ccedil"), U'ç'},
        {QStringLiteral("Ccedil"), U'Ç'}, {QStringLiteral("iexcl"), U'¡'}, {QStringLiteral("iquest"), U'¿'},
        {QStringLiteral("ordf"), U'ª'}, {QStringLiteral("ordm"), U'º'}, {QStringLiteral("deg"), U'°'},
        {QStringLiteral("euro"), U'€'}, {QStringLiteral("copy"), U'©'}, {QStringLiteral("reg"), U'®'},
        {QStringLiteral("trade"), U'™'}, {QStringLiteral("laquo"), U'«'}, {QStringLiteral("raquo"), U'»'},
        {QStringLiteral("middot"), U'·'}, {QStringLiteral("bull"), U'•'}, {QStringLiteral("hellip"), U'…'},
        {QStringLiteral("ndash"), U'–'}, {QStringLiteral("mdash"), U'—'}, {QStringLiteral("lsquo"), U'‘'},
        {QStringLiteral("rsquo"), U'’'}, {QStringLiteral("ldquo"), U'“'}, {QStringLiteral("rdquo"), U'”'},
    };
    return t;
}

// Elements whose content is never text for the reader.
bool sinContenido(const QString& etiqueta)
{
    static const QSet<QString> s = {QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("head"),
        QStringLiteral("title"), QStringLiteral("template"), QStringLiteral("noscript"), QStringLiteral("object")};
    return s.contains(etiqueta);
}

// Elements set apart from the text around them by an empty line.
bool parrafo(const QString& etiqueta)
{
    static const QSet<QString> s = {QStringLiteral("p"), QStringLiteral("ul"), QStringLiteral("ol"),
        QStringLiteral("table"), QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"),
        QStringLiteral("h5"), QStringLiteral("h6"), QStringLiteral("blockquote"), QStringLiteral("pre"),
        QStringLiteral("hr"), QStringLiteral("dl")};
    return s.contains(etiqueta);
}

// Elements that begin and end a line of their own.
bool deLinea(const QString& etiqueta)
{
    static const QSet<QString> s = {QStringLiteral("div"), QStringLiteral("tr"), QStringLiteral("li"),
        QStringLiteral("dt"), QStringLiteral("dd"), QStringLiteral("section"), QStringLiteral("article"),
        QStringLiteral("header"), QStringLiteral("footer"), QStringLiteral("address"), QStringLiteral("center"),
        QStringLiteral("body"), QStringLiteral("form"), QStringLiteral("caption")};
    return s.contains(etiqueta);
}

// Holds only a reference to the input, so it must not outlive that string; textoDeHTML uses it as
// a temporary.
class Conversor {
public:
    explicit Conversor(const QString& html) : h_(html) {}

    QString convertir()
    {
        const qsizetype n = h_.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = h_[i];
            if (c == QLatin1Char('<'))
                i = etiqueta(i);
            else if (c == QLatin1Char('&'))
                i = referencia(i);
            else {
                texto(c);
                ++i;
            }
        }
        return terminar();
    }

private:
    // Position after the tag that begins at i (or after a "<" that begins none).
    qsizetype etiqueta(qsizetype i)
    {
        const qsizetype n = h_.size();
        // A comment runs to the next "-->"; one that is never closed swallows the rest of the
        // input.
        if (h_.mid(i, 4) == QStringLiteral("<!--")) {
            const qsizetype fin = h_.indexOf(QStringLiteral("-->"), i + 4);
            return fin < 0 ? n : fin + 3;
        }
        const bool cierre = i + 1 < n && h_[i + 1] == QLatin1Char('/');
        const qsizetype inicioNombre = i + (cierre ? 2 : 1);
        // Only a "<" followed by a letter, "!" or "?" (after the optional "/") counts as the start
        // of a tag, so "a < b" stays text.
        const bool pareceEtiqueta = inicioNombre < n
            && (h_[inicioNombre].isLetter() || h_[inicioNombre] == QLatin1Char('!') || h_[inicioNombre] == QLatin1Char('?'));
        // Once no ">" follows some point, none follows any later one: the search is never repeated.
        const qsizetype fin = !pareceEtiqueta || i >= sinCierreDesde_ ? -1 : h_.indexOf(QLatin1Char('>'), i);
        // A "<" that is not a tag, or has no ">" after it, is written as a plain character and the
        // scan moves on by one.
        if (fin < 0) {
            if (pareceEtiqueta)
                sinCierreDesde_ = std::min(sinCierreDesde_, i);
            texto(h_[i]);
            return i + 1;
        }
        qsizetype p = inicioNombre;
        // The name ends at the first character that is not a letter, digit or "-": "<td class=x>"
        // gives "td". Lowercasing makes the tag sets match in any case.
        while (p < fin && (h_[p].isLetterOrNumber() || h_[p] == QLatin1Char('-')))
            ++p;
        const QString nombre = h_.mid(inicioNombre, p - inicioNombre).toLower();

        // Script, style and the like are skipped whole up to their closing tag unless written
        // self-closing, so "<style>a{}</style>" leaves nothing. With no closing tag, the rest of
        // the input is dropped.
        if (!cierre && sinContenido(nombre) && !h_.mid(i, fin - i).endsWith(QLatin1Char('/'))) {
            const qsizetype final = h_.indexOf(QStringLiteral("</") + nombre, fin, Qt::CaseInsensitive);
            if (final < 0)
                return n;
            const qsizetype tras = h_.indexOf(QLatin1Char('>'), final);
            return tras < 0 ? n : tras + 1;
        }
        if (nombre == QStringLiteral("br"))
            saltoForzado();
        else if (nombre == QStringLiteral("pre"))
            enPre_ = !cierre;
        // Opening and closing tags of a block both end the line, so "<p>a</p><p>b</p>" gives "a",
        // an empty line, then "b".
        if (parrafo(nombre))
            finDeLinea(2);
        else if (deLinea(nombre))
            finDeLinea(1);
        if (!cierre && nombre == QStringLiteral("li"))
            salida_ += QStringLiteral("- ");
        // Every cell after the first on a line is preceded by a tab. The row's tag has just ended
        // the line, so the first cell gets none: "<tr><td>a<td>b" gives "a\tb".
        if (nombre == QStringLiteral("td") || nombre == QStringLiteral("th")) {
            if (!cierre && !salida_.isEmpty() && !salida_.endsWith(QLatin1Char('\n')))
                salida_ += QLatin1Char('\t');
        }
        return fin + 1;
    }

    // Position after the character reference that begins at i.
    qsizetype referencia(qsizetype i)
    {
        const qsizetype n = h_.size();
        qsizetype p = i + 1;
        // References are short; a lone "&" in text costs no search.
        while (p < n && p - i <= 10 && (h_[p].isLetterOrNumber() || h_[p] == QLatin1Char('#')))
            ++p;
        const QString nombre = h_.mid(i + 1, p - i - 1);
        char32_t codigo = 0;
        if (nombre.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            // Takes decimal "&#233;" or hex "&#xE9;". Zero, values above 0x10FFFF and surrogate
            // code points are refused.
            const bool hex = nombre.size() > 1 && (nombre[1] == QLatin1Char('x') || nombre[1] == QLatin1Char('X'));
            const uint v = hex ? nombre.mid(2).toUInt(&ok, 16) : nombre.mid(1).toUInt(&ok, 10);
            if (ok && v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                codigo = v;
        } else {
            codigo = entidades().value(nombre, 0);
        }
        // On any failure only the "&" is written and the scan resumes right after it, so the name
        // that followed comes out as ordinary text.
        if (codigo == 0) {
            texto(h_[i]);
            return i + 1;
        }
        // A code point beyond the BMP gives two QChars. Each is written as literal, so a decoded
        // space such as "&#32;" is never folded away.
        const char32_t cp[1] = {codigo};
        const QString c = QString::fromUcs4(cp, 1);
        for (const QChar q : c)
            texto(q, true);
        // The ";" is optional: in "&amp x" the name stops at the space and still decodes.
        return p < n && h_[p] == QLatin1Char(';') ? p + 1 : p;
    }

    void texto(QChar c, bool literal = false)
    {
        // Outside pre, runs of white space become one pending space. It is written only before the
        // next visible character and only mid-line, never after a line end or a tab.
        if (!enPre_ && !literal && (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))) {
            espacioPendiente_ = true;
            return;
        }
        // Inside pre, CR is dropped, so CRLF line ends become LF.
        if (enPre_ && c == QLatin1Char('\r'))
            return;
        if (espacioPendiente_ && !salida_.isEmpty() && !salida_.endsWith(QLatin1Char('\n')) && !salida_.endsWith(QLatin1Char('\t')))
            salida_ += QLatin1Char(' ');
        espacioPendiente_ = false;
        salida_ += c;
    }

    void saltoForzado()
    {
        // Unlike finDeLinea, a <br> always adds a line end, even at the start or after another
        // one.
        salida_ += QLatin1Char('\n');
        espacioPendiente_ = false;
    }

    // Ends the current line, leaving `lineas` - 1 empty lines after it (never more).
    void finDeLinea(int lineas)
    {
        espacioPendiente_ = false;
        // Nothing is added at the very start, so a leading block never opens with empty lines.
        if (salida_.isEmpty())
            return;
        qsizetype hay = 0;
        // Counts the line ends already at the tail, up to lineas, and adds only the difference:
        // finDeLinea(2) after "a\n" adds one, after "a\n\n" adds none.
        while (hay < lineas && hay < salida_.size() && salida_[salida_.size() - 1 - hay] == QLatin1Char('\n'))
            ++hay;
        for (; hay < lineas; ++hay)
            salida_ += QLatin1Char('\n');
    }

    QString terminar()
    {
        // Trailing spaces and tabs go first, so a line holding only white space becomes empty and
        // folds with the other empty lines.
        QStringList lineas = salida_.split(QLatin1Char('\n'));
        for (QString& l : lineas) {
            while (!l.isEmpty() && (l.back() == QLatin1Char(' ') || l.back() == QLatin1Char('\t')))
                l.chop(1);
        }
        QStringList r;
        bool vacia = false;
        for (const QString& l : lineas) {
            if (l.isEmpty()) {
                // Leading empty lines are dropped, and any run of empty lines becomes one.
                if (!vacia && !r.isEmpty())
                    r << l;
                vacia = true;
            } else {
                r << l;
                vacia = false;
            }
        }
        while (!r.isEmpty() && r.last().isEmpty())
            r.removeLast();
        // No-break spaces survive the folding and become plain spaces only here.
        return r.join(QLatin1Char('\n')).replace(QChar(0x00A0), QLatin1Char(' '));
    }

    const QString& h_;
    QString salida_;
    bool espacioPendiente_ = false;
    bool enPre_ = false;
    // Starts at the maximum, so the first tag-like "<" always searches for ">".
    qsizetype sinCierreDesde_ = std::numeric_limits<qsizetype>::max();
};

} // namespace

QString textoDeHTML(const QString& html)
{
    return Conversor(html).convertir();
}
