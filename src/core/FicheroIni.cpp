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

constexpr qsizetype longitudMaximaCadena = 2047;

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr char16_t cp1252Alto[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct Linea {
    QString texto;
    std::optional<QString> seccion; // set on "[name]" lines
    std::optional<QString> clave;   // set on "key=value" lines
    QString valor;
};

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
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

struct Contenido {
    QList<Linea> lineas;
    QString finLinea = QStringLiteral("\n");
};

Contenido analizar(const QString& texto)
{
    Contenido c;
    if (texto.contains(QStringLiteral("\r\n")))
        c.finLinea = QStringLiteral("\r\n");
    QStringList crudas = texto.split(QLatin1Char('\n'));
    if (!crudas.isEmpty() && crudas.back().isEmpty())
        crudas.removeLast();
    for (QString& cruda : crudas) {
        if (cruda.endsWith(QLatin1Char('\r')))
            cruda.chop(1);
        Linea l{cruda, nombreSeccion(cruda), std::nullopt, {}};
        const QString t = cruda.trimmed();
        if (!l.seccion && !t.isEmpty() && !t.startsWith(QLatin1Char(';'))) {
            const qsizetype igual = cruda.indexOf(QLatin1Char('='));
            if (igual > 0) {
                l.clave = cruda.left(igual).trimmed();
                l.valor = quitarComillas(cruda.mid(igual + 1).trimmed());
            }
        }
        c.lineas.append(std::move(l));
    }
    return c;
}

bool mismoNombre(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

QString leerTexto(const QString& ruta, bool* existe)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
        *existe = false;
        return {};
    }
    *existe = true;
    return FicheroIni::decodificar(f.readAll());
}

} // namespace

namespace FicheroIni {

QString decodificar(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString texto = utf8(bytes);
    if (!utf8.hasError())
        return texto;
    texto.clear();
    texto.reserve(bytes.size());
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        texto.append(QChar(u >= 0x80 && u < 0xA0 ? cp1252Alto[u - 0x80] : char16_t(u)));
    }
    return texto;
}

std::optional<QString> leer(const QString& ruta, const QString& seccion, const QString& clave)
{
    bool existe = false;
    const QString texto = leerTexto(ruta, &existe);
    if (!existe)
        return std::nullopt;
    bool dentro = false;
    for (const Linea& l : analizar(texto).lineas) {
        if (l.seccion) {
            dentro = mismoNombre(*l.seccion, seccion);
        } else if (dentro && l.clave && mismoNombre(*l.clave, clave)) {
            return l.valor.left(longitudMaximaCadena);
        }
    }
    return std::nullopt;
}

void escribir(const QString& ruta, const QString& seccion, const QString& clave, const QString& valor)
{
    const auto fallo = [&ruta] { return ErrorFicheroIni(QStringLiteral("Unable to write to %1").arg(ruta)); };

    // A line break in a value would split it into lines of its own.
    QString limpio = valor;
    const qsizetype corte = limpio.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (corte >= 0)
        limpio.truncate(corte);

    bool existe = false;
    Contenido c = analizar(leerTexto(ruta, &existe));
    if (!existe) {
        // Passwords live here, scrambled but not encrypted: only the owner may read the file.
        QFile nuevo(ruta);
        if (!nuevo.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw fallo();
        nuevo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        nuevo.close();
    }

    const QString lineaNueva = clave + QLatin1Char('=') + limpio;
    qsizetype inicioSeccion = -1;
    qsizetype ultimaDeSeccion = -1;
    bool hecho = false;
    for (qsizetype i = 0; i < c.lineas.size() && !hecho; ++i) {
        const Linea& l = c.lineas[i];
        if (l.seccion) {
            if (inicioSeccion >= 0)
                break; // past the section
            if (mismoNombre(*l.seccion, seccion))
                inicioSeccion = ultimaDeSeccion = i;
        } else if (inicioSeccion >= 0) {
            if (l.clave && mismoNombre(*l.clave, clave)) {
                c.lineas[i] = Linea{lineaNueva, std::nullopt, clave, limpio};
                hecho = true;
            } else if (!l.texto.trimmed().isEmpty()) {
                ultimaDeSeccion = i;
            }
        }
    }
    if (!hecho) {
        if (inicioSeccion >= 0) {
            c.lineas.insert(ultimaDeSeccion + 1, Linea{lineaNueva, std::nullopt, clave, limpio});
        } else {
            if (!c.lineas.isEmpty() && !c.lineas.back().texto.trimmed().isEmpty())
                c.lineas.append(Linea{});
            c.lineas.append(Linea{QLatin1Char('[') + seccion + QLatin1Char(']'), seccion, std::nullopt, {}});
            c.lineas.append(Linea{lineaNueva, std::nullopt, clave, limpio});
        }
    }

    QString salida;
    for (const Linea& l : c.lineas)
        salida += l.texto + c.finLinea;

    QSaveFile f(ruta);
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly))
        throw fallo();
    const QByteArray bytes = salida.toUtf8();
    if (f.write(bytes) != bytes.size() || !f.commit())
        throw fallo();
}

} // namespace FicheroIni

namespace {

// The user's file first; an installed program's administrator may have left defaults
// beside it, which count for the keys the user's file does not have.
std::optional<QString> leerAjuste(const QString& seccion, const QString& clave)
{
    if (auto valor = FicheroIni::leer(Rutas::ficheroIni(), seccion, clave))
        return valor;
    const QString administrador = Rutas::ficheroIniAdministrador();
    if (administrador.isEmpty())
        return std::nullopt;
    return FicheroIni::leer(administrador, seccion, clave);
}

} // namespace

int leerINIEntero(const QString& seccion, const QString& clave, int defecto)
{
    const auto valor = leerAjuste(seccion, clave);
    if (!valor)
        return defecto;
    return analizarEntero(*valor).value_or(defecto);
}

bool leerINIBooleano(const QString& seccion, const QString& clave, bool defecto)
{
    return leerINIEntero(seccion, clave, defecto ? 1 : 0) != 0;
}

QString leerINICadena(const QString& seccion, const QString& clave, const QString& defecto)
{
    return leerAjuste(seccion, clave).value_or(defecto);
}

void escribirINIBooleano(const QString& seccion, const QString& clave, bool valor)
{
    FicheroIni::escribir(Rutas::ficheroIni(), seccion, clave, valor ? QStringLiteral("1") : QStringLiteral("0"));
}

void escribirINIEntero(const QString& seccion, const QString& clave, int valor)
{
    FicheroIni::escribir(Rutas::ficheroIni(), seccion, clave, QString::number(valor));
}

void escribirINICadena(const QString& seccion, const QString& clave, const QString& valor)
{
    FicheroIni::escribir(Rutas::ficheroIni(), seccion, clave, valor);
}
