/*
 * Parses a settings file into lines that keep their original text, so a save rewrites only the
 * lines poner touched. abrir reads and decodes the bytes, and analizar sorts the lines into
 * section, key and other lines. valor scans them and falls back to the administrator document
 * beneath. guardar joins the lines with the file's own ending and replaces the file atomically.
 * Each FicheroIni function and accessor opens the file anew, and every write is a whole
 * read-modify-write of the user's file alone.
 */
#include "core/FicheroIni.h"

#include "core/Conversiones.h"
#include "core/Errores.h"
#include "core/Rutas.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

namespace {

// Values returned by valor are cut to this many characters.
constexpr qsizetype longitudMaximaCadena = 2047;

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr char16_t cp1252Alto[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A line is a section when, trimmed, it starts with "[" and has a "]"; text after the "]" is
// ignored, so "[ Red ]x" names "Red".
std::optional<QString> nombreSeccion(const QString& linea)
{
    const QString t = linea.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype fin = t.indexOf(QLatin1Char(']'));
    if (fin < 0)
        return std::nullopt;
    return t.mid(1, fin - 1).trimmed();
}

QString quitarComillas(QString v)
{
    // Only a matching pair is dropped: "'a'" gives a, while "'a\"" and a lone quote stay as
    // written.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

bool mismoNombre(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

ErrorFicheroIni falloEscritura(const QString& ruta)
{
    return ErrorFicheroIni(QStringLiteral("Unable to write to %1").arg(ruta));
}

} // namespace

QList<DocumentoIni::Linea> DocumentoIni::analizar(const QString& texto, QString* finLinea)
{
    QList<Linea> lineas;
    // A single CR LF anywhere makes it the ending of every line on save; otherwise the default
    // "\n" stays.
    if (texto.contains(QStringLiteral("\r\n")))
        *finLinea = QStringLiteral("\r\n");
    QStringList crudas = texto.split(QLatin1Char('\n'));
    // A final newline leaves an empty last piece; dropping it keeps a save from adding a blank
    // line.
    if (!crudas.isEmpty() && crudas.back().isEmpty())
        crudas.removeLast();
    for (QString& cruda : crudas) {
        if (cruda.endsWith(QLatin1Char('\r')))
            cruda.chop(1);
        Linea l{cruda, nombreSeccion(cruda), std::nullopt, {}};
        const QString t = cruda.trimmed();
        if (!l.seccion && !t.isEmpty() && !t.startsWith(QLatin1Char(';'))) {
            const qsizetype igual = cruda.indexOf(QLatin1Char('='));
            // A key needs at least one character before the "=", so "=x" is kept as plain text, as
            // are ";" comment lines.
            if (igual > 0) {
                l.clave = cruda.left(igual).trimmed();
                l.valor = quitarComillas(cruda.mid(igual + 1).trimmed());
            }
        }
        lineas.append(std::move(l));
    }
    return lineas;
}

DocumentoIni DocumentoIni::abrir(const QString& ruta)
{
    DocumentoIni d;
    d.ruta_ = ruta;
    QFile f(ruta);
    if (f.open(QIODevice::ReadOnly))
        d.lineas_ = analizar(FicheroIni::decodificar(f.readAll()), &d.finLinea_);
    else
        d.ilegible_ = f.exists();
    return d;
}

std::optional<QString> DocumentoIni::valor(const QString& seccion, const QString& clave) const
{
    // Keys before the first section header are never found. A section name repeated later matches
    // again, and the first matching key in file order wins.
    bool dentro = false;
    for (const Linea& l : lineas_) {
        if (l.seccion) {
            dentro = mismoNombre(*l.seccion, seccion);
        } else if (dentro && l.clave && mismoNombre(*l.clave, clave)) {
            return l.valor.left(longitudMaximaCadena);
        }
    }
    // Reached only when this document lacks the key; a missing administrator file opens as an
    // empty document and adds nothing.
    return debajo_ ? debajo_->valor(seccion, clave) : std::nullopt;
}

DocumentoIni DocumentoIni::abrirAjustes()
{
    DocumentoIni d = abrir(Rutas::ficheroIni());
    const QString administrador = Rutas::ficheroIniAdministrador();
    // With no administrator path, debajo_ stays empty and valor answers from the user's file
    // alone.
    if (!administrador.isEmpty())
        d.debajo_ = std::make_shared<const DocumentoIni>(abrir(administrador));
    return d;
}

void DocumentoIni::poner(const QString& seccion, const QString& clave, const QString& valor)
{
    // A line break in a value would split it into lines of its own.
    QString limpio = valor;
    const qsizetype corte = limpio.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    // "a\nb" is stored as "a": everything from the first CR or LF on is dropped.
    if (corte >= 0)
        limpio.truncate(corte);

    const QString lineaNueva = clave + QLatin1Char('=') + limpio;
    qsizetype inicioSeccion = -1;
    qsizetype ultimaDeSeccion = -1;
    for (qsizetype i = 0; i < lineas_.size(); ++i) {
        const Linea& l = lineas_[i];
        if (l.seccion) {
            if (inicioSeccion >= 0)
                break; // past the section
            // Only the first section with this name is searched and extended; the loop stops at
            // the next header.
            if (mismoNombre(*l.seccion, seccion))
                inicioSeccion = ultimaDeSeccion = i;
        } else if (inicioSeccion >= 0) {
            if (l.clave && mismoNombre(*l.clave, clave)) {
                // The whole line is rewritten, so its old spacing and quotes are lost.
                lineas_[i] = Linea{lineaNueva, std::nullopt, clave, limpio};
                return;
            }
            if (!l.texto.trimmed().isEmpty())
                ultimaDeSeccion = i;
        }
    }
    if (inicioSeccion >= 0) {
        lineas_.insert(ultimaDeSeccion + 1, Linea{lineaNueva, std::nullopt, clave, limpio});
        return;
    }
    // A missing section is appended at the end, after a blank line unless the document already
    // ends with one.
    if (!lineas_.isEmpty() && !lineas_.back().texto.trimmed().isEmpty())
        lineas_.append(Linea{});
    lineas_.append(Linea{QLatin1Char('[') + seccion + QLatin1Char(']'), seccion, std::nullopt, {}});
    lineas_.append(Linea{lineaNueva, std::nullopt, clave, limpio});
}

void DocumentoIni::guardar() const
{
    QString salida;
    for (const Linea& l : lineas_)
        salida += l.texto + finLinea_;
    // Always written as UTF-8, so a file read as Windows-1252 changes encoding on its first save.
    const QByteArray bytes = salida.toUtf8();

    // What could not be read would be lost by writing over it.
    if (ilegible_)
        throw falloEscritura(ruta_);
    // Written beside the file and renamed over it: a failure part-way leaves the old one.
    QSaveFile f(ruta_);
    if (!f.open(QIODevice::WriteOnly))
        throw falloEscritura(ruta_);
    // Passwords live here, scrambled but not encrypted: only the owner may read a new
    // file. An existing one keeps its permissions.
    if (!QFile::exists(ruta_) && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw falloEscritura(ruta_);
    // Flushed first: commit() misses an error that comes while its buffer goes out,
    // and would put a cut file in place of the old one.
    if (f.write(bytes) != bytes.size() || !f.flush() || !f.commit())
        throw falloEscritura(ruta_);
}

namespace FicheroIni {

QString decodificar(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Stateless, so a sequence cut short at the end counts as an error instead of waiting for more
    // bytes.
    QString texto = utf8(bytes);
    if (!utf8.hasError())
        return texto;
    texto.clear();
    texto.reserve(bytes.size());
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        // Bytes below 0x80 and from 0xA0 up keep their value as the code point, so 0xE9 gives
        // U+00E9; only 0x80–0x9F go through the table.
        texto.append(QChar(u >= 0x80 && u < 0xA0 ? cp1252Alto[u - 0x80] : char16_t(u)));
    }
    return texto;
}

std::optional<QString> leer(const QString& ruta, const QString& seccion, const QString& clave)
{
    return DocumentoIni::abrir(ruta).valor(seccion, clave);
}

void escribir(const QString& ruta, const QString& seccion, const QString& clave, const QString& valor)
{
    DocumentoIni documento = DocumentoIni::abrir(ruta);
    documento.poner(seccion, clave, valor);
    documento.guardar();
}

int entero(const std::optional<QString>& valor, int defecto)
{
    // A missing or unparseable value gives defecto: "abc" falls back, while "0x10" gives 16.
    return valor ? analizarEntero(*valor).value_or(defecto) : defecto;
}

bool booleano(const std::optional<QString>& valor, bool defecto)
{
    // Any non-zero number is true: "2" reads as true, while "yes" gives defecto.
    return entero(valor, defecto ? 1 : 0) != 0;
}

QString textoBooleano(bool valor)
{
    return valor ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace FicheroIni

namespace {

// The user's file first; an installed program's administrator may have left defaults
// beside it, which count for the keys the user's file does not have.
std::optional<QString> leerAjuste(const QString& seccion, const QString& clave)
{
    // Both files are opened and parsed again on every call.
    return DocumentoIni::abrirAjustes().valor(seccion, clave);
}

} // namespace

int leerINIEntero(const QString& seccion, const QString& clave, int defecto)
{
    return FicheroIni::entero(leerAjuste(seccion, clave), defecto);
}

bool leerINIBooleano(const QString& seccion, const QString& clave, bool defecto)
{
    return FicheroIni::booleano(leerAjuste(seccion, clave), defecto);
}

QString leerINICadena(const QString& seccion, const QString& clave, const QString& defecto)
{
    return leerAjuste(seccion, clave).value_or(defecto);
}

void escribirINIBooleano(const QString& seccion, const QString& clave, bool valor)
{
    // FicheroIni::escribir opens only the user's file, so administrator defaults are never copied
    // into it.
    FicheroIni::escribir(Rutas::ficheroIni(), seccion, clave, FicheroIni::textoBooleano(valor));
}

void escribirINIEntero(const QString& seccion, const QString& clave, int valor)
{
    FicheroIni::escribir(Rutas::ficheroIni(), seccion, clave, QString::number(valor));
}

void escribirINICadena(const QString& seccion, const QString& clave, const QString& valor)
{
    FicheroIni::escribir(Rutas::ficheroIni(), seccion, clave, valor);
}
