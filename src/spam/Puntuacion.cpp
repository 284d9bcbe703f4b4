#include "spam/Puntuacion.h"

#include "core/Configuracion.h"
#include "core/Errores.h"
#include "db/LecturaPreparada.h"
#include "db/RegistroSucesos.h"
#include "db/Tmd.h"
#include "db/Transaccion.h"
#include "spam/ClavesUnicas.h"
#include "spam/CriteriosSpam.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// ---------------------------------------------------------------------------------------
// Tokens

// Words shorter say nothing; longer ones are mostly encoded junk, kept only as a shape.
constexpr qsizetype palabraMinima = 3;
constexpr qsizetype palabraMaxima = 12;
// Text of one part looked at; spam says what it has to say early.
constexpr qsizetype textoMaximoParte = 64 * 1024;
// Characters of a token stored for reading; the key is made of the whole token.
constexpr qsizetype tokenGuardado = 100;

class Recolector {
public:
    explicit Recolector(QStringList& tokens) : tokens_(tokens) {}
    bool lleno() const { return tokens_.size() >= limiteTokens; }
    void anadir(const QString& token)
    {
        if (!lleno() && !token.isEmpty() && !vistos_.contains(token)) {
            vistos_.insert(token);
            tokens_ << token;
        }
    }

private:
    QStringList& tokens_;
    QSet<QString> vistos_;
};

bool esPuntuacion(QChar c)
{
    return !c.isLetterOrNumber() && c != QLatin1Char('$') && c != QLatin1Char('%') && c != QLatin1Char('@');
}

// A domain's last two labels ("mail.ejemplo.es" -> "ejemplo.es").
QString dominioBase(const QString& dominio)
{
    const qsizetype ultimo = dominio.lastIndexOf(QLatin1Char('.'));
    if (ultimo <= 0)
        return dominio;
    const qsizetype penultimo = dominio.lastIndexOf(QLatin1Char('.'), ultimo - 1);
    return penultimo < 0 ? dominio : dominio.mid(penultimo + 1);
}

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
        const QStringView palabra = texto.mid(a, b - a);
        if (palabra.size() < palabraMinima)
            continue;
        const qsizetype arroba = palabra.indexOf(QLatin1Char('@'));
        if (arroba >= 0) {
            anadirDominio(r, QStringLiteral("correo-dominio:"), palabra.mid(arroba + 1).toString());
            continue;
        }
        if (palabra.startsWith(QLatin1String("http"), Qt::CaseInsensitive) || palabra.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            continue; // the link's domain is taken apart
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
    html = texto.contains(QLatin1String("</"), Qt::CaseInsensitive) || texto.contains(QLatin1String("<br"), Qt::CaseInsensitive);
    if (!html)
        return texto.toString();
    QString r;
    r.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c == QLatin1Char('<')) {
            const qsizetype cierre = texto.indexOf(QLatin1Char('>'), i + 1);
            if (cierre < 0)
                break;
            i = cierre;
            r += QLatin1Char(' ');
        } else if (c == QLatin1Char('&')) {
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

// Header lines with their folded continuations joined.
QList<std::pair<QString, QString>> camposCabecera(const QString& detalle)
{
    QList<std::pair<QString, QString>> campos;
    for (const QStringView linea : QStringView(detalle).split(QLatin1Char('\n'))) {
        QStringView l = linea;
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (l.isEmpty())
            continue;
        if (l.front().isSpace()) {
            if (!campos.isEmpty())
                campos.back().second += QLatin1Char(' ') + l.trimmed().toString();
            continue;
        }
        const qsizetype dos = l.indexOf(QLatin1Char(':'));
        if (dos <= 0)
            continue;
        campos.append({l.left(dos).trimmed().toString().toLower(), l.mid(dos + 1).trimmed().toString()});
    }
    return campos;
}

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
            idMensaje = true;
            const QString dominio = dominioDeDireccion(valor);
            r.anadir(QStringLiteral("message-id:") + (dominio.isEmpty() ? QStringLiteral("(sin dominio)") : dominioBase(dominio)));
        } else if (nombre == QLatin1String("reply-to")) {
            anadirDominio(r, QStringLiteral("reply-to:"), dominioDeDireccion(valor));
        } else if (nombre == QLatin1String("x-priority") || nombre == QLatin1String("x-msmail-priority")
            || nombre == QLatin1String("importance") || nombre == QLatin1String("precedence")) {
            r.anadir(nombre + QLatin1Char(':') + primeraPalabra(valor));
        } else if (nombre == QLatin1String("list-id")) {
            r.anadir(QStringLiteral("list-id:") + dominioDeDireccion(QStringLiteral("@") + valor.section(QLatin1Char('<'), -1)));
        } else if (nombre == QLatin1String("received") && recibidos < 6) {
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

// ---------------------------------------------------------------------------------------
// Statements

const QString tokens = QStringLiteral("puntuaciontokens");
const QString aprendidos = QStringLiteral("puntuacionaprendidos");
const QString recibidosPuntuados = QStringLiteral("puntuacionrecibidos");
// The totals of learnt messages live in the row of this key.
constexpr qint64 claveTotales = 0;
// Rows per statement: the statement texts stay few, so they stay prepared.
constexpr std::array<int, 7> tamanos{16, 32, 64, 128, 256, 512, 1024};

int tamanoLote(qsizetype n)
{
    for (int t : tamanos)
        if (n <= t)
            return t;
    return tamanos.back();
}

const Sentencia& sentenciaBuscar(int tamano)
{
    static QHash<int, Sentencia> hechas;
    auto it = hechas.find(tamano);
    if (it == hechas.end()) {
        QStringList marcas;
        for (int i = 0; i < tamano; ++i)
            marcas << QStringLiteral("?");
        it = hechas.insert(tamano,
            Sentencia::comun(QStringLiteral("SELECT CLAVE, SPAM, CORRECTO FROM puntuaciontokens WHERE CLAVE IN (%1)")
                                 .arg(marcas.join(QLatin1Char(',')))));
    }
    return *it;
}

const Sentencia& sentenciaSumar(int tamano)
{
    static QHash<int, Sentencia> hechas;
    auto it = hechas.find(tamano);
    if (it == hechas.end()) {
        QStringList filas;
        for (int i = 0; i < tamano; ++i)
            filas << QStringLiteral("(?, ?, ?, ?)");
        const QString insertar =
            QStringLiteral("INSERT INTO puntuaciontokens (CLAVE, TOKEN, SPAM, CORRECTO) VALUES ") + filas.join(QLatin1Char(','));
        it = hechas.insert(tamano,
            Sentencia(insertar
                    + QStringLiteral(" ON DUPLICATE KEY UPDATE SPAM = GREATEST(0, SPAM + VALUES(SPAM)), "
                                     "CORRECTO = GREATEST(0, CORRECTO + VALUES(CORRECTO))"),
                insertar
                    + QStringLiteral(" ON CONFLICT(CLAVE) DO UPDATE SET SPAM = MAX(0, SPAM + excluded.SPAM), "
                                     "CORRECTO = MAX(0, CORRECTO + excluded.CORRECTO)")));
    }
    return *it;
}

// A message is learnt by the transaction that makes its row: of several workstations
// learning it at once, only that one counts it. A row already there is locked instead
// (no change: 0 rows, the connection does not count found rows), so that its side is
// read and changed by one transaction at a time.
const Sentencia tomarAprendido{
    QStringLiteral("INSERT INTO puntuacionaprendidos (CLAVE, ID, SPAM, FECHA, TOKENS) VALUES (:pClave, :pID, :pSpam, :pFecha, :pTokens)\n"
                   "ON DUPLICATE KEY UPDATE ID = ID"),
    QStringLiteral("INSERT INTO puntuacionaprendidos (CLAVE, ID, SPAM, FECHA, TOKENS) VALUES (:pClave, :pID, :pSpam, :pFecha, :pTokens)\n"
                   "ON CONFLICT DO NOTHING")};
const Sentencia ladoAprendido =
    Sentencia::comun(QStringLiteral("SELECT SPAM FROM puntuacionaprendidos WHERE ID = :pID"));
// The latest row, not the transaction's snapshot: a peer may have learnt it meanwhile.
const Sentencia buscarAprendido{QStringLiteral("SELECT SPAM, TOKENS FROM puntuacionaprendidos WHERE ID = :pID FOR UPDATE"),
    QStringLiteral("SELECT SPAM, TOKENS FROM puntuacionaprendidos WHERE ID = :pID")};
const Sentencia cambiarAprendido = Sentencia::comun(
    QStringLiteral("UPDATE puntuacionaprendidos SET SPAM = :pSpam, FECHA = :pFecha, TOKENS = :pTokens WHERE ID = :pID AND SPAM = :pAntes"));
const Sentencia buscarTotales =
    Sentencia::comun(QStringLiteral("SELECT SPAM, CORRECTO FROM puntuaciontokens WHERE CLAVE = 0"));
const Sentencia guardarRecibido = Sentencia::comun(
    QStringLiteral("REPLACE INTO puntuacionrecibidos (ID, PUNTUACION, FECHA) VALUES (:pID, :pPuntuacion, :pFecha)"));
const Sentencia olvidarRecibidos =
    Sentencia::comun(QStringLiteral("DELETE FROM puntuacionrecibidos WHERE FECHA < :pFecha"));
// Scores older than this are of messages no grid shows any more.
constexpr int diasPuntuacionRecibidos = 60;


// The statements of the creation script that make the score's tables.
QStringList sentenciasCreacion()
{
    QFile f(md->motor() == MotorBD::SQLite ? QStringLiteral(":/sql/sqlite.sql") : QStringLiteral(":/sql/mysql.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw ErrorBaseDatos(QStringLiteral("Falta el script de creación de tablas"));
    QStringList r;
    for (const QString& s : QString::fromUtf8(f.readAll()).split(QStringLiteral(";\n"))) {
        QStringList lineas;
        for (const QString& l : s.split(QLatin1Char('\n')))
            if (!l.trimmed().startsWith(QStringLiteral("--")))
                lineas << l;
        const QString sql = lineas.join(QLatin1Char('\n')).trimmed();
        if (sql.contains(QStringLiteral(" puntuacion")))
            r << sql;
    }
    return r;
}

// A learning writes several statements: they stand or fall together, in the caller's
// transaction or else in one of their own.
class TransaccionLocal {
public:
    TransaccionLocal()
    {
        if (!Transaccion::enCurso())
            propia_.emplace();
    }
    void confirmar()
    {
        if (propia_)
            propia_->confirmar();
    }

private:
    std::optional<Transaccion> propia_;
};

QString identificadorAprendido(const TDatosEmail& m)
{
    // By its whole header, which a check, a file and the grid's row all give alike: a
    // Message-Id is the sender's to choose, and a stranger reusing a good message's one must
    // not unlearn it. A message without a header has only its identifier.
    if (m.DETALLE.isEmpty())
        return comoEnColumna(QStringLiteral("recibidos"), QStringLiteral("ID"), m.ID);
    return QStringLiteral("h:")
        + QString::fromLatin1(QCryptographicHash::hash(m.DETALLE.toUtf8(), QCryptographicHash::Sha256).toHex());
}

struct Cambio {
    QString token;
    qint64 spam = 0;
    qint64 correcto = 0;
};

void sumarCambios(const QHash<qint64, Cambio>& cambios)
{
    QList<qint64> claves = cambios.keys();
    std::sort(claves.begin(), claves.end()); // one order for every writer: no deadlock between two
    for (qsizetype inicio = 0; inicio < claves.size(); inicio += tamanos.back()) {
        const qsizetype n = std::min<qsizetype>(tamanos.back(), claves.size() - inicio);
        const int tamano = tamanoLote(n);
        QVariantList p;
        p.reserve(tamano * 4);
        for (int i = 0; i < tamano; ++i) {
            // Padding rows add nothing to the totals row.
            const qint64 clave = i < n ? claves[inicio + i] : claveTotales;
            const Cambio c = i < n ? cambios.value(clave) : Cambio{};
            p << clave << c.token.left(tokenGuardado) << c.spam << c.correcto;
        }
        md->ejecutarPreparada(sentenciaSumar(tamano), p);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------

QStringList tokensMensaje(const TDatosEmail& m)
{
    QStringList t;
    Recolector r(t);
    anadirPalabras(r, m.ASUNTO, QStringLiteral("asunto:"));
    const QString desde = m.DESDE.trimmed().toLower();
    if (desde.isEmpty()) {
        r.anadir(QStringLiteral("desde:(ninguno)"));
    } else {
        r.anadir(QStringLiteral("desde:") + desde);
        anadirDominio(r, QStringLiteral("desde-dominio:"), dominioDeDireccion(desde));
    }
    anadirPalabras(r, m.DESDENOMBRE, QStringLiteral("nombre:"));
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
    if (std::all_of(partes.cbegin(), partes.cend(), [](const QString* p) { return p->isEmpty(); })) {
        partes.clear();
        for (const QString& t : m.textosPuntuacion)
            partes << &t;
    }
    for (const QString* parte : std::as_const(partes)) {
        if (parte->isEmpty() || r.lleno())
            continue;
        const QStringView texto = QStringView(*parte).left(textoMaximoParte);
        auto enlaces = expresionEnlace().globalMatch(texto);
        while (enlaces.hasNext() && !r.lleno())
            anadirDominio(r, QStringLiteral("url:"), enlaces.next().captured(1));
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
    for (const char c : texto.toUtf8()) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    const auto clave = static_cast<qint64>(h);
    return clave == claveTotales ? 1 : clave;
}

namespace {

double chi2Q(double x2, int grados)
{
    const double m = x2 / 2.0;
    double termino = std::exp(-m);
    double suma = termino;
    for (int i = 1; i < grados / 2; ++i) {
        termino *= m / i;
        suma += termino;
    }
    return std::min(suma, 1.0);
}

} // namespace

double combinarPuntuacion(const std::vector<CuentaToken>& cuentas, const TotalesPuntuacion& totales)
{
    // A token seen in few messages leans towards 0.5 with the weight of this many.
    constexpr double fuerzaPrevia = 0.45;
    constexpr double previa = 0.5;
    // Tokens closer to 0.5 than this say too little to be counted.
    constexpr double fuerzaMinima = 0.1;
    constexpr size_t mayoresTomados = 150;

    std::vector<double> probabilidades;
    probabilidades.reserve(cuentas.size());
    for (const CuentaToken& c : cuentas) {
        const double spam = static_cast<double>(std::max<qint64>(0, c.spam));
        const double correcto = static_cast<double>(std::max<qint64>(0, c.correcto));
        const double razonSpam = totales.spam > 0 ? std::min(1.0, spam / static_cast<double>(totales.spam)) : 0.0;
        const double razonCorrecto = totales.correctos > 0 ? std::min(1.0, correcto / static_cast<double>(totales.correctos)) : 0.0;
        if (razonSpam + razonCorrecto <= 0)
            continue;
        const double p = razonSpam / (razonSpam + razonCorrecto);
        const double n = spam + correcto;
        const double f = (fuerzaPrevia * previa + n * p) / (fuerzaPrevia + n);
        if (std::abs(f - 0.5) >= fuerzaMinima)
            probabilidades.push_back(f);
    }
    if (probabilidades.empty())
        return 0.5;
    if (probabilidades.size() > mayoresTomados) {
        std::nth_element(probabilidades.begin(), probabilidades.begin() + mayoresTomados, probabilidades.end(),
            [](double a, double b) { return std::abs(a - 0.5) > std::abs(b - 0.5); });
        probabilidades.resize(mayoresTomados);
    }
    double logSpam = 0;
    double logCorrecto = 0;
    for (double p : probabilidades) {
        logSpam += std::log(1.0 - p);
        logCorrecto += std::log(p);
    }
    const int grados = 2 * static_cast<int>(probabilidades.size());
    const double s = 1.0 - chi2Q(-2.0 * logSpam, grados);
    const double h = 1.0 - chi2Q(-2.0 * logCorrecto, grados);
    return std::clamp((s - h + 1.0) / 2.0, 0.0, 1.0);
}

bool asegurarTablasPuntuacion()
{
    if (!md || !md->conectado())
        return false;
    // The first use of the learnt data on a connection: older databases get their keys here.
    asegurarClavesUnicas();
    const QString tarea = QStringLiteral("tablas de la puntuación");
    if (const std::optional<bool> listas = md->hechoEnConexion(tarea))
        return *listas;
    bool listas = false;
    try {
        const QStringList existentes = md->bd().tables();
        const auto existe = [&](const QString& t) { return existentes.contains(t, Qt::CaseInsensitive); };
        if (!existe(tokens) || !existe(aprendidos) || !existe(recibidosPuntuados))
            for (const QString& sql : sentenciasCreacion())
                md->ejecutar(sql);
        md->ejecutar(olvidarRecibidos,
            QVariantMap{{QStringLiteral("pFecha"), QDateTime::currentDateTime().addDays(-diasPuntuacionRecibidos)}});
        listas = true;
    } catch (const std::exception& e) {
        sucesoErrorImportante([&] { return QStringLiteral("Error al preparar las tablas de la puntuación: ") + textoError(e); });
    }
    md->anotarHechoEnConexion(tarea, listas);
    return listas;
}

TotalesPuntuacion totalesPuntuacion()
{
    if (!asegurarTablasPuntuacion())
        return {};
    return leerPreparada(buscarTotales, QVariantMap{}, [](QSqlQuery& q) {
        TotalesPuntuacion t;
        if (q.next())
            t = {q.value(0).toLongLong(), q.value(1).toLongLong()};
        return t;
    });
}

std::optional<double> calcularPuntuacion(const TDatosEmail& m, TotalesPuntuacion* aprendidosHasta)
{
    const QStringList lista = tokensMensaje(m);
    const int tamano = tamanoLote(lista.size() + 1);
    QVariantList p;
    p.reserve(tamano);
    p << claveTotales;
    for (const QString& t : lista) {
        if (p.size() >= tamano)
            break;
        p << claveToken(t);
    }
    while (p.size() < tamano)
        p << claveTotales;

    TotalesPuntuacion totales;
    std::vector<CuentaToken> cuentas;
    cuentas.reserve(static_cast<size_t>(lista.size()));
    leerPreparada(sentenciaBuscar(tamano), p, [&](QSqlQuery& q) {
        while (q.next()) {
            const qint64 clave = q.value(0).toLongLong();
            if (clave == claveTotales)
                totales = {q.value(1).toLongLong(), q.value(2).toLongLong()};
            else
                cuentas.push_back({q.value(1).toLongLong(), q.value(2).toLongLong()});
        }
    });
    if (aprendidosHasta)
        *aprendidosHasta = totales;
    if (totales.spam <= 0 || totales.correctos <= 0)
        return std::nullopt;
    return combinarPuntuacion(cuentas, totales);
}

std::optional<double> puntuarMensaje(const TDatosEmail& m)
{
    if (!configuracion.puntuacionActiva)
        return std::nullopt;
    try {
        if (!asegurarTablasPuntuacion())
            return std::nullopt;
        // The totals come with the tokens: one look-up for both.
        TotalesPuntuacion t;
        const std::optional<double> p = calcularPuntuacion(m, &t);
        if (!p)
            return std::nullopt;
        if (t.spam < configuracion.puntuacionMinimoSpam || t.correctos < configuracion.puntuacionMinimoCorrectos)
            return std::nullopt;
        return p;
    } catch (const std::exception& e) {
        sucesoErrorImportante([&] { return QStringLiteral("Error al calcular la puntuación: ") + textoError(e); });
        return std::nullopt;
    }
}

bool aprenderPuntuacionOLanzar(const TDatosEmail& m, bool spam)
{
    if (!asegurarTablasPuntuacion())
        throw ErrorBaseDatos(QStringLiteral("No están las tablas de la puntuación"));
    const QString id = identificadorAprendido(m);
    if (id.isEmpty())
        return false;
    const qint64 claveMensaje = claveToken(id);
    const auto esSpam = [](const QVariant& lado) { return lado.toString().compare(QStringLiteral("S"), Qt::CaseInsensitive) == 0; };
    // Most come back learnt as they are (a trusted sender's mail at every check): a plain
    // look-up says so without taking the message apart or locking anything.
    if (leerPreparada(ladoAprendido, QVariantMap{{QStringLiteral("pID"), id}},
            [&](QSqlQuery& q) { return q.next() && esSpam(q.value(0)) == spam; }))
        return false;

    QHash<qint64, Cambio> cambios;
    const auto cambiar = [&](qint64 clave, const QString& token, bool deSpam, int cuanto) {
        Cambio& c = cambios[clave];
        if (c.token.isEmpty())
            c.token = token;
        (deSpam ? c.spam : c.correcto) += cuanto;
    };
    cambiar(claveTotales, {}, spam, 1);
    QStringList claves;
    for (const QString& t : tokensMensaje(m)) {
        const qint64 clave = claveToken(t);
        cambiar(clave, t, spam, 1);
        claves << QString::number(clave);
    }
    const auto lado = [](bool s) { return s ? QStringLiteral("S") : QStringLiteral("N"); };
    const QVariantMap fila{{QStringLiteral("pClave"), claveMensaje}, {QStringLiteral("pID"), id}, {QStringLiteral("pSpam"), lado(spam)},
        {QStringLiteral("pFecha"), md->valorParaBD(QDateTime::currentDateTime())},
        {QStringLiteral("pTokens"), claves.join(QLatin1Char(' '))}};

    TransaccionLocal transaccion;
    if (md->ejecutarPreparada(tomarAprendido, fila) == 0) {
        // Learnt before: a change of side unlearns the old one first.
        std::optional<bool> anterior;
        QString tokensAnteriores;
        leerPreparada(buscarAprendido, QVariantMap{{QStringLiteral("pID"), id}}, [&](QSqlQuery& q) {
            if (q.next()) {
                anterior = esSpam(q.value(0));
                tokensAnteriores = q.value(1).toString();
            }
        });
        // No row of its identifier: another message's has its key, and this one is not learnt.
        if (!anterior || *anterior == spam)
            return false;
        QVariantMap cambio = fila;
        cambio.remove(QStringLiteral("pClave"));
        cambio.insert(QStringLiteral("pAntes"), lado(*anterior));
        if (md->ejecutarPreparada(cambiarAprendido, cambio) == 0)
            return false;
        cambiar(claveTotales, {}, *anterior, -1);
        for (const QStringView clave : QStringView(tokensAnteriores).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            cambiar(clave.toLongLong(), {}, *anterior, -1);
    }
    sumarCambios(cambios);
    transaccion.confirmar();
    return true;
}

void descontarAprendidos(const QList<std::pair<bool, QString>>& aprendidos)
{
    QHash<qint64, Cambio> cambios;
    for (const auto& [spam, tokens] : aprendidos) {
        (spam ? cambios[claveTotales].spam : cambios[claveTotales].correcto) -= 1;
        for (const QStringView clave : QStringView(tokens).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            (spam ? cambios[clave.toLongLong()].spam : cambios[clave.toLongLong()].correcto) -= 1;
    }
    sumarCambios(cambios);
}

bool aprenderPuntuacion(const TDatosEmail& m, bool spam)
{
    try {
        const bool cambiado = aprenderPuntuacionOLanzar(m, spam);
        if (cambiado)
            sucesoInfoNoImportante([&] {
                return (spam ? QStringLiteral("Puntuación: aprendido como Spam: ") : QStringLiteral("Puntuación: aprendido como correcto: "))
                    + m.ID;
            });
        return cambiado;
    } catch (const std::exception& e) {
        sucesoErrorImportante([&] { return QStringLiteral("Error al aprender la puntuación: ") + textoError(e); });
        return false;
    }
}

void guardarPuntuacionRecibido(const QString& id, double puntuacion)
{
    try {
        if (!asegurarTablasPuntuacion())
            return;
        md->ejecutarPreparada(guardarRecibido,
            QVariantMap{{QStringLiteral("pID"), comoEnColumna(QStringLiteral("recibidos"), QStringLiteral("ID"), id)},
                {QStringLiteral("pPuntuacion"), std::round(puntuacion * 1000.0) / 10.0},
                {QStringLiteral("pFecha"), md->valorParaBD(QDateTime::currentDateTime())}});
    } catch (const std::exception& e) {
        sucesoErrorImportante([&] { return QStringLiteral("Error al guardar la puntuación: ") + textoError(e); });
    }
}

QString sentenciaRecibidos()
{
    if (!asegurarTablasPuntuacion())
        return QStringLiteral("select * from recibidos");
    return QStringLiteral("select r.*, p.PUNTUACION from recibidos r left join puntuacionrecibidos p on p.ID = r.ID");
}

TDatosEmail datosDeRecibido(const QVariantMap& f)
{
    const auto t = [&](const char* campo) { return f.value(QLatin1String(campo)).toString(); };
    TDatosEmail m;
    m.NUMERO = f.value(QStringLiteral("NUMERO")).toLongLong();
    m.FECHA = f.value(QStringLiteral("FECHA")).toDateTime();
    m.DESDE = t("DESDE");
    m.DESDENOMBRE = t("DESDENOMBRE");
    m.ASUNTO = t("ASUNTO");
    m.TAMANO = f.value(QStringLiteral("TAMANO")).toDouble();
    m.PARA = t("PARA");
    m.IP = t("IP");
    // "No comprobado" and "No" say that nothing was looked at, not what was found.
    m.ADJUNTO = t("ADJUNTO");
    if (m.ADJUNTO == QStringLiteral("No comprobado") || m.ADJUNTO == QStringLiteral("No"))
        m.ADJUNTO.clear();
    m.DETALLE = t("DETALLE");
    m.CONTENIDO1 = t("CONTENIDO1");
    m.CONTENIDO2 = t("CONTENIDO2");
    m.CONTENIDO3 = t("CONTENIDO3");
    m.CONTENIDO4 = t("CONTENIDO4");
    m.CONTENIDO5 = t("CONTENIDO5");
    m.CONTENIDO6 = t("CONTENIDO6");
    m.ID = t("ID");
    return m;
}
