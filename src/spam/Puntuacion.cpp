#include "spam/Puntuacion.h"

#include "core/Configuracion.h"
#include "core/Errores.h"
#include "db/GuionSQL.h"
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
    for (const QString& sql : dividirScript(QString::fromUtf8(f.readAll())))
        if (sql.contains(QStringLiteral(" puntuacion")))
            r << sql;
    return r;
}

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
    for (qsizetype inicio = 0; inicio < claves.size();) {
        // The largest statement that the rows fill, so that few padding rows are written.
        const qsizetype resto = claves.size() - inicio;
        int tamano = tamanos.front();
        for (int t : tamanos)
            if (t <= resto)
                tamano = t;
        const qsizetype n = std::min<qsizetype>(tamano, resto);
        QVariantList p;
        p.reserve(tamano * 4);
        for (int i = 0; i < tamano; ++i) {
            // Padding rows add nothing to the totals row.
            const qint64 clave = i < n ? claves[inicio + i] : claveTotales;
            const Cambio c = i < n ? cambios.value(clave) : Cambio{};
            p << clave << c.token.left(tokenGuardado) << c.spam << c.correcto;
        }
        md->ejecutarPreparada(sentenciaSumar(tamano), p);
        inicio += n;
    }
}

} // namespace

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

std::optional<ResultadoPuntuacion> calcularPuntuacion(const TDatosEmail& m, TotalesPuntuacion* aprendidosHasta)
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

std::optional<ResultadoPuntuacion> puntuarMensaje(const TDatosEmail& m)
{
    if (!configuracion.puntuacionActiva)
        return std::nullopt;
    try {
        if (!asegurarTablasPuntuacion())
            return std::nullopt;
        // The totals come with the tokens: one look-up for both.
        TotalesPuntuacion t;
        const std::optional<ResultadoPuntuacion> p = calcularPuntuacion(m, &t);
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

    // Its statements stand or fall together, with the caller's work when there is some.
    Transaccion transaccion(Transaccion::Alcance::LaAbiertaSiHay);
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

double porcentajePuntuacion(double puntuacion)
{
    return std::round(puntuacion * 1000.0) / 10.0;
}

void guardarPuntuacionRecibido(const QString& id, double puntuacion)
{
    try {
        if (!asegurarTablasPuntuacion())
            return;
        md->ejecutarPreparada(guardarRecibido,
            QVariantMap{{QStringLiteral("pID"), comoEnColumna(QStringLiteral("recibidos"), QStringLiteral("ID"), id)},
                {QStringLiteral("pPuntuacion"), porcentajePuntuacion(puntuacion)},
                {QStringLiteral("pFecha"), md->valorParaBD(QDateTime::currentDateTime())}});
    } catch (const std::exception& e) {
        sucesoErrorImportante([&] { return QStringLiteral("Error al guardar la puntuación: ") + textoError(e); });
    }
}
