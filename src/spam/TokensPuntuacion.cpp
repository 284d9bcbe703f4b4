/*
 * Turns a message into the list of distinct tokens the learned score counts, and hashes a token
 * into the 64-bit key under which its counts are stored. tokensMensaje feeds one Recolector in a
 * fixed order: subject words, sender address and domains, sender name words, attachment names and
 * extensions, chosen header fields, then the links and words of each body part. The Recolector
 * drops repeats and stops accepting at limiteTokens, so earlier sources win the room when a
 * message is long. Each source prefixes its tokens, so a word in the subject and the same word in
 * the body count apart.
 */
#include "spam/TokensPuntuacion.h"

#include "core/IPOrigen.h"
#include "core/TDatosEmail.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Words shorter say nothing; longer ones are mostly encoded junk, kept only as a shape.
constexpr qsizetype palabraMinima = 3;
constexpr qsizetype palabraMaxima = 12;
// Text of one part looked at; spam says what it has to say early.
constexpr qsizetype textoMaximoParte = 64 * 1024;

// Holds a reference to the caller's list, so it must not outlive that list; vistos_ mirrors the
// list for a quick repeat test.
class Recolector {
public:
    explicit Recolector(QStringList& tokens) : tokens_(tokens) {}
    bool lleno() const { return tokens_.size() >= limiteTokens; }
    void anadir(const QString& token)
    {
        // Empty tokens and repeats are ignored, and once the list is full every call does nothing;
        // the loops test lleno themselves only to stop early.
        if (!lleno() && !token.isEmpty() && !vistos_.contains(token)) {
            vistos_.insert(token);
            tokens_ << token;
        }
    }

private:
    QStringList& tokens_;
    QSet<QString> vistos_;
};

// '$', '%' and '@' count as part of a word, so trimming keeps prices, percentages and addresses:
// "50%," becomes "50%".
bool esPuntuacion(QChar c)
{
    return !c.isLetterOrNumber() && c != QLatin1Char('$') && c != QLatin1Char('%') && c != QLatin1Char('@');
}

// A domain's last two labels ("mail.ejemplo.es" -> "ejemplo.es").
QString dominioBase(const QString& dominio)
{
    // A name without a dot, or whose only dot leads, comes back whole; "ejemplo.es" has no second
    // dot and also comes back whole, while "a.b.c.d" gives "c.d".
    const qsizetype ultimo = dominio.lastIndexOf(QLatin1Char('.'));
    if (ultimo <= 0)
        return dominio;
    const qsizetype penultimo = dominio.lastIndexOf(QLatin1Char('.'), ultimo - 1);
    return penultimo < 0 ? dominio : dominio.mid(penultimo + 1);
}

// Lower-cases the name and strips trailing punctuation ("Ejemplo.es." gives "ejemplo.es"); an
// empty name or one over 255 characters adds nothing. "correo.ejemplo.es" adds itself and
// "ejemplo.es" under the same prefix.
void anadirDominio(Recolector& r, const QString& prefijo, QString dominio)
{
    dominio = dominio.toLower();
    while (!dominio.isEmpty() && esPuntuacion(dominio.back()))
        dominio.chop(1);
    if (dominio.isEmpty() || dominio.size() > 255)
        return;
    r.anadir(prefijo + dominio);
    const QString base = dominioBase(dominio);
    if (base != dominio)
        r.anadir(prefijo + base);
}

// Words split on blanks, their outer punctuation dropped, in lower case.
void anadirPalabras(Recolector& r, QStringView texto, const QString& prefijo)
{
    // Every pass moves i to the end of a blank-separated run, so the loop always advances;
    // trailing blanks leave an empty run, which the length test drops.
    qsizetype i = 0;
    const qsizetype n = texto.size();
    while (i < n && !r.lleno()) {
        while (i < n && texto[i].isSpace())
            ++i;
        qsizetype fin = i;
        while (fin < n && !texto[fin].isSpace())
            ++fin;
        qsizetype a = i;
        qsizetype b = fin;
        while (a < b && esPuntuacion(texto[a]))
            ++a;
        while (b > a && esPuntuacion(texto[b - 1]))
            --b;
        i = fin;
        // "(¡Oferta!)" trims to "Oferta"; words shorter than three characters after trimming are
        // dropped.
        const QStringView palabra = texto.mid(a, b - a);
        if (palabra.size() < palabraMinima)
            continue;
        // An address gives only its domain under "correo-dominio:", whatever the caller's prefix.
        const qsizetype arroba = palabra.indexOf(QLatin1Char('@'));
        if (arroba >= 0) {
            anadirDominio(r, QStringLiteral("correo-dominio:"), palabra.mid(arroba + 1).toString());
            continue;
        }
        if (palabra.startsWith(QLatin1String("http"), Qt::CaseInsensitive) || palabra.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            continue; // the link's domain is taken apart
        // A 27-character word starting with "X" gives "largox:20" after the prefix ("largo:x:20");
        // the length is rounded down to tens, so 13 to 19 characters give 10.
        if (palabra.size() > palabraMaxima)
            r.anadir(prefijo + QStringLiteral("largo:") + palabra.at(0).toLower() + QLatin1Char(':')
                + QString::number(palabra.size() / 10 * 10));
        else
            r.anadir(prefijo + palabra.toString().toLower());
    }
}

// The text of an HTML part without its tags and entities; the rest as it is.
QString sinEtiquetas(QStringView texto, bool& html)
{
    // Only "</" or "<br" marks a part as HTML; other text comes back unchanged even if it holds
    // tags.
    html = texto.contains(QLatin1String("</"), Qt::CaseInsensitive) || texto.contains(QLatin1String("<br"), Qt::CaseInsensitive);
    if (!html)
        return texto.toString();
    QString r;
    r.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        // Each tag becomes one space so that words on either side stay apart; a '<' with no
        // closing '>' ends the text there.
        if (c == QLatin1Char('<')) {
            const qsizetype cierre = texto.indexOf(QLatin1Char('>'), i + 1);
            if (cierre < 0)
                break;
            i = cierre;
            r += QLatin1Char(' ');
        } else if (c == QLatin1Char('&')) {
            // An '&' followed by at most nine letters or digits and a ';' becomes a space
            // ("&nbsp;"); without the ';' the '&' is kept as text.
            qsizetype j = i + 1;
            while (j < texto.size() && j - i < 10 && texto[j].isLetterOrNumber())
                ++j;
            if (j < texto.size() && texto[j] == QLatin1Char(';')) {
                i = j;
                r += QLatin1Char(' ');
            } else {
                r += c;
            }
        } else {
            r += c;
        }
    }
    return r;
}

const QRegularExpression& expresionEnlace()
{
    static const QRegularExpression e(QStringLiteral("(?:https?://|www\\.)([A-Za-z0-9.-]{1,255})"),
        QRegularExpression::CaseInsensitiveOption);
    return e;
}

// Header fields, name in lower case, with their folded continuations joined.
QList<std::pair<QString, QString>> camposCabecera(const QString& detalle)
{
    QList<std::pair<QString, QString>> campos;
    for (const QString& cabecera : cabecerasEnteras(lineasDeDetalle(detalle))) {
        // Lines with no colon, a colon first, or leading blanks are skipped; the value has its
        // whitespace collapsed.
        const qsizetype dos = cabecera.indexOf(QLatin1Char(':'));
        if (dos <= 0 || cabecera.front().isSpace())
            continue;
        campos.append({cabecera.left(dos).trimmed().toLower(), cabecera.mid(dos + 1).simplified()});
    }
    return campos;
}

// Stops at a blank, '/', ';' or '(' and keeps at most 40 characters: "Mozilla/5.0 (Windows" gives
// "mozilla".
QString primeraPalabra(const QString& valor)
{
    const QString v = valor.trimmed().toLower();
    qsizetype fin = 0;
    while (fin < v.size() && !v[fin].isSpace() && v[fin] != QLatin1Char('/') && v[fin] != QLatin1Char(';') && v[fin] != QLatin1Char('('))
        ++fin;
    return v.left(std::min<qsizetype>(fin, 40));
}

QString dominioDeDireccion(const QString& valor)
{
    const qsizetype arroba = valor.lastIndexOf(QLatin1Char('@'));
    if (arroba < 0)
        return {};
    qsizetype fin = arroba + 1;
    while (fin < valor.size() && (valor[fin].isLetterOrNumber() || valor[fin] == QLatin1Char('.') || valor[fin] == QLatin1Char('-')
               || valor[fin] == QLatin1Char('_')))
        ++fin;
    return valor.mid(arroba + 1, fin - arroba - 1).toLower();
}

void anadirCabecera(Recolector& r, const QString& detalle)
{
    bool idMensaje = false;
    int recibidos = 0;
    for (const auto& [nombre, valor] : camposCabecera(detalle)) {
        if (nombre == QLatin1String("content-type")) {
            const QString v = valor.toLower();
            // "text/html; charset=\"UTF-8\"" gives "content-type:text/html" and "charset:utf-8";
            // without a ';', left(-1) keeps the whole value.
            r.anadir(QStringLiteral("content-type:") + v.left(v.indexOf(QLatin1Char(';'))).trimmed().left(60));
            const qsizetype cs = v.indexOf(QLatin1String("charset="));
            if (cs >= 0) {
                QString charset = v.mid(cs + 8).section(QLatin1Char(';'), 0, 0).trimmed();
                charset.remove(QLatin1Char('"'));
                r.anadir(QStringLiteral("charset:") + charset.left(40));
            }
        } else if (nombre == QLatin1String("x-mailer") || nombre == QLatin1String("user-agent")) {
            r.anadir(QStringLiteral("mailer:") + primeraPalabra(valor));
        } else if (nombre == QLatin1String("message-id")) {
            // The domain is cut to its last two labels; a field with no domain gives "(sin
            // dominio)", and a header with no Message-Id at all gives "message-id:(ninguno)" at
            // the end.
            idMensaje = true;
            const QString dominio = dominioDeDireccion(valor);
            r.anadir(QStringLiteral("message-id:") + (dominio.isEmpty() ? QStringLiteral("(sin dominio)") : dominioBase(dominio)));
        } else if (nombre == QLatin1String("reply-to")) {
            anadirDominio(r, QStringLiteral("reply-to:"), dominioDeDireccion(valor));
        } else if (nombre == QLatin1String("x-priority") || nombre == QLatin1String("x-msmail-priority")
            || nombre == QLatin1String("importance") || nombre == QLatin1String("precedence")) {
            r.anadir(nombre + QLatin1Char(':') + primeraPalabra(valor));
        } else if (nombre == QLatin1String("list-id")) {
            // Prefixing '@' lets dominioDeDireccion read the part after the last '<': "Lista
            // <lista.ejemplo.es>" gives "list-id:lista.ejemplo.es", with no shorter base added.
            r.anadir(QStringLiteral("list-id:") + dominioDeDireccion(QStringLiteral("@") + valor.section(QLatin1Char('<'), -1)));
        } else if (nombre == QLatin1String("received") && recibidos < 6) {
            // Only the first six Received fields count.
            ++recibidos;
            // The names the relays give themselves and each other.
            for (const QStringView palabra : QStringView(valor).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                QStringView v = palabra;
                while (!v.isEmpty() && (v.front() == QLatin1Char('[') || v.front() == QLatin1Char('(') || v.front() == QLatin1Char('<')))
                    v = v.mid(1);
                while (!v.isEmpty() && (v.back() == QLatin1Char(']') || v.back() == QLatin1Char(')') || v.back() == QLatin1Char('>')
                           || v.back() == QLatin1Char(';') || v.back() == QLatin1Char(',')))
                    v.chop(1);
                const QString p = v.toString().toLower();
                if (p.contains(QLatin1Char('.')) && p.size() <= 100 && p.front().isLetter() && !p.contains(QLatin1Char('@')))
                    anadirDominio(r, QStringLiteral("received:"), p);
            }
        }
    }
    if (!idMensaje)
        r.anadir(QStringLiteral("message-id:(ninguno)"));
}

} // namespace

QStringList tokensMensaje(const TDatosEmail& m)
{
    QStringList t;
    Recolector r(t);
    anadirPalabras(r, m.ASUNTO, QStringLiteral("asunto:"));
    // A sender gives its whole address and its domains; an empty one gives "desde:(ninguno)".
    const QString desde = m.DESDE.trimmed().toLower();
    if (desde.isEmpty()) {
        r.anadir(QStringLiteral("desde:(ninguno)"));
    } else {
        r.anadir(QStringLiteral("desde:") + desde);
        anadirDominio(r, QStringLiteral("desde-dominio:"), dominioDeDireccion(desde));
    }
    anadirPalabras(r, m.DESDENOMBRE, QStringLiteral("nombre:"));
    // Names are split on " | "; "Factura.PDF" adds "adjunto:factura.pdf" and "adjunto-tipo:pdf".
    // An empty extension, or one over ten characters, gives "(ninguno)".
    if (!m.ADJUNTO.isEmpty())
        for (const QString& nombre : m.ADJUNTO.split(QStringLiteral(" | "), Qt::SkipEmptyParts)) {
            const QString n = nombre.trimmed().toLower();
            r.anadir(QStringLiteral("adjunto:") + n.left(tokenGuardado));
            const qsizetype punto = n.lastIndexOf(QLatin1Char('.'));
            const QString extension = punto >= 0 ? n.mid(punto + 1) : QString();
            r.anadir(QStringLiteral("adjunto-tipo:")
                + (extension.isEmpty() || extension.size() > 10 ? QStringLiteral("(ninguno)") : extension));
        }
    anadirCabecera(r, m.DETALLE);
    // A check that keeps no content still reads the start of the body for the score.
    QList<const QString*> partes{&m.CONTENIDO1, &m.CONTENIDO2, &m.CONTENIDO3, &m.CONTENIDO4, &m.CONTENIDO5, &m.CONTENIDO6};
    // textosPuntuacion is used only when all six content fields are empty.
    if (std::all_of(partes.cbegin(), partes.cend(), [](const QString* p) { return p->isEmpty(); })) {
        partes.clear();
        for (const QString& t : m.textosPuntuacion)
            partes << &t;
    }
    for (const QString* parte : std::as_const(partes)) {
        if (parte->isEmpty() || r.lleno())
            continue;
        // Each part is cut to textoMaximoParte; its link domains are taken before its words, and
        // body words carry no prefix.
        const QStringView texto = QStringView(*parte).left(textoMaximoParte);
        auto enlaces = expresionEnlace().globalMatch(texto);
        while (enlaces.hasNext() && !r.lleno())
            anadirDominio(r, QStringLiteral("url:"), enlaces.next().captured(1));
        // "texto:html" is added once however many parts are HTML, since the Recolector drops
        // repeats.
        bool html = false;
        const QString limpio = sinEtiquetas(texto, html);
        if (html)
            r.anadir(QStringLiteral("texto:html"));
        anadirPalabras(r, limpio, QString());
    }
    return t;
}

qint64 claveToken(const QString& texto)
{
    // FNV-1a over the UTF-8 bytes: the same key on every workstation and version.
    quint64 h = 14695981039346656037ULL;
    // Each byte is widened as unsigned, so UTF-8 bytes above 127 hash the same on every platform.
    for (const char c : texto.toUtf8()) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    // The key is the hash reinterpreted as signed, so it may be negative. A hash of 0 is moved to
    // 1 and shares key 1 with any token that hashes to 1.
    const auto clave = static_cast<qint64>(h);
    // 0 is the key of the totals' row.
    return clave == 0 ? 1 : clave;
}
