/*
 * Shows a large table as rows read one page at a time by two workers: one reads pages, the other
 * counts the rows and creates indexes. valor answers from the cached pages and asks for any
 * missing one; pedirPagina builds a Lectura of one or more SQL stretches that starts from the
 * nearest known place (the start, the end or a remembered anchor row) and skips the rows between.
 * Each request holds a Vigencia that is cancelled when the request is dropped, and trabajos_
 * counts the pending work so that esperar and the lecturaCambiada signal can tell when reading
 * stops. Filters and sort order change the SQL and restart reading.
 */
#include "db/ConsultaPaginada.h"

#include "core/Dialogos.h"
#include "core/Errores.h"
#include "db/Esquema.h"
#include "db/RegistroSucesos.h"
#include "db/Tmd.h"

#include <QEventLoop>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// A long text shows its start in a grid; the rest stays in the database.
constexpr int caracteresTextoLargo = 2000;
// Pages asked for and not read yet: a scroll bar dragged across the table asks for
// many on the way, and only the last ones are still wanted.
constexpr int maxPedidas = 4;
// Places remembered for reads to start from; more are forgotten all at once.
constexpr int maxAnclas = 10000;

// '!' is the ESCAPE character, so it is doubled first; otherwise the escapes added for '%' and '_'
// would be doubled as well. The result is wrapped in % for a contains match, e.g. 50%_off becomes
// %50!%!_off%.
QString patronContiene(const QString& texto)
{
    QString t = texto;
    t.replace(QLatin1Char('!'), QStringLiteral("!!"));
    t.replace(QLatin1Char('%'), QStringLiteral("!%"));
    t.replace(QLatin1Char('_'), QStringLiteral("!_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

// The columns users sort the largest tables by: an index led by each (the key after
// it, so that ties keep the key's order without sorting) makes a sorted page a seek.
// The archives' key is no primary key, and the rows come in its order when unsorted.
QStringList columnasIndexadas(const QString& tabla)
{
    // The keys are lower case and the lookup lowers the name; a table not listed gets an empty
    // list and no indexes.
    static const QHash<QString, QStringList> columnas{
        {QStringLiteral("historico"), {QStringLiteral("FECHA"), QStringLiteral("DESDE"), QStringLiteral("ASUNTO")}},
        {QStringLiteral("historicoalm"),
            {QStringLiteral("IDAUTO"), QStringLiteral("FECHA"), QStringLiteral("DESDE"), QStringLiteral("ASUNTO")}},
        {QStringLiteral("log"), {QStringLiteral("FECHA")}},
        {QStringLiteral("historicolog"), {QStringLiteral("ID"), QStringLiteral("FECHA")}},
        {QStringLiteral("aplicacionreglaalm"), {QStringLiteral("ID")}},
    };
    return columnas.value(tabla.toLower());
}

// ------------------------------------------------------------ on the worker

QSqlQuery lanzar(QSqlDatabase& bd, const QString& sql, const QVariantList& parametros)
{
    // Forward-only: each result is read once, in order, without the driver keeping rows behind the
    // cursor.
    QSqlQuery q(bd);
    q.setForwardOnly(true);
    // A failed prepare or exec raises with the database's message, which reaches fallo or the
    // index handler through the worker.
    if (!q.prepare(sql))
        throw ErrorBaseDatos(q.lastError().text().trimmed());
    for (const QVariant& p : parametros)
        q.addBindValue(p);
    if (!q.exec())
        throw ErrorBaseDatos(q.lastError().text().trimmed());
    return q;
}

// Runs the stretches in order until limite rows are read, each asking only for the rows still
// missing with the current skip as offset. Once a stretch gives rows, or there was no skip left,
// the later stretches start at offset 0. A stretch that gave nothing while skipping is counted and
// its size taken off the skip: e.g. a skip of 30 over a stretch of 20 nulls returns nothing, and
// the next stretch skips 10. Rows read backwards are reversed into display order.
std::vector<QVariantList> leer(QSqlDatabase& bd, const ConsultaPaginada::Lectura& l)
{
    std::vector<QVariantList> filas;
    filas.reserve(static_cast<size_t>(l.limite));
    qint64 salto = l.salto;
    for (const ConsultaPaginada::Tramo& t : l.tramos) {
        const qint64 faltan = l.limite - static_cast<qint64>(filas.size());
        if (faltan <= 0)
            break;
        const size_t antes = filas.size();
        {
            QSqlQuery q = lanzar(bd, t.sql + QStringLiteral(" limit %1 offset %2").arg(faltan).arg(salto), t.parametros);
            while (q.next()) {
                QVariantList f;
                f.reserve(l.columnas);
                for (int i = 0; i < l.columnas; ++i)
                    f << q.value(i);
                filas.push_back(std::move(f));
            }
        }
        if (filas.size() > antes || salto == 0) {
            salto = 0;
            continue;
        }
        // The whole stretch was skipped: the rest of the skip goes on past it.
        QSqlQuery c = lanzar(bd, t.cuenta, t.parametros);
        salto = std::max<qint64>(0, salto - (c.next() ? c.value(0).toLongLong() : 0));
    }
    if (l.invertir)
        std::reverse(filas.begin(), filas.end());
    return filas;
}

void crearIndices(QSqlDatabase& bd, MotorBD motor, const QString& tabla, const QString& clave, const QStringList& columnas)
{
    // An index another name gives, led by the same column, does the same job.
    QSet<QString> primeras;
    if (motor == MotorBD::SQLite) {
        QSqlQuery q = lanzar(bd,
            QStringLiteral("select ii.name from pragma_index_list(?) il, pragma_index_info(il.name) ii where ii.seqno = 0"),
            {tabla});
        while (q.next())
            primeras << q.value(0).toString().toUpper();
    } else {
        QSqlQuery q = lanzar(bd, QStringLiteral("show index from %1").arg(tabla), {});
        while (q.next())
            if (q.record().value(QStringLiteral("Seq_in_index")).toInt() == 1)
                primeras << q.record().value(QStringLiteral("Column_name")).toString().toUpper();
    }
    for (const QString& c : columnas) {
        if (primeras.contains(c.toUpper()))
            continue;
        const QString nombre = QStringLiteral("ix_%1_%2").arg(tabla, c).toLower();
        const QString columnasIndice = c.compare(clave, Qt::CaseInsensitive) == 0 ? c : c + QStringLiteral(", ") + clave;
        lanzar(bd, QStringLiteral("create index %1%2 on %3 (%4)")
                       .arg(motor == MotorBD::SQLite ? QStringLiteral("if not exists ") : QString(), nombre, tabla, columnasIndice),
            {});
    }
}

} // namespace

// Fields come from the schema in its order, leaving CONTRASENA out so it is never read, and tipos_
// keeps each column's type beside it. Pages hold at least one row and at least two pages are kept.
// An unknown table gives no fields.
ConsultaPaginada::ConsultaPaginada(QString nombre, QString tabla, QString campoClave, bool soloLectura,
    int filasPorPagina, int paginasGuardadas, QObject* parent)
    : OrigenFilas(parent)
    , nombre_(std::move(nombre))
    , tabla_(std::move(tabla))
    , campoClave_(std::move(campoClave))
    , soloLectura_(soloLectura)
    , filasPorPagina_(std::max(1, filasPorPagina))
    , paginasGuardadas_(std::max(2, paginasGuardadas))
{
    if (const Tabla* t = Esquema::tabla(tabla_)) {
        for (const Columna& c : t->columnas) {
            if (c.nombre.compare(QStringLiteral("CONTRASENA"), Qt::CaseInsensitive) == 0)
                continue;
            campos_ << c.nombre;
            tipos_ << static_cast<int>(c.tipo);
        }
    }
}

ConsultaPaginada::~ConsultaPaginada()
{
    // The workers stop before the members their answers would reach.
    hiloPaginas_.cerrar();
    hiloCuenta_.cerrar();
}

// Raises without a connected md. Opens both workers on md's database and engine, starts a new
// Vigencia for this opening, asks for the count and page 0, and puts index creation behind the
// count.
void ConsultaPaginada::abrir()
{
    if (activo_)
        return;
    if (!md || !md->conectado())
        throw ErrorBaseDatos(QStringLiteral("No hay conexión con la base de datos"));
    motor_ = md->motor();
    hiloPaginas_.abrir(md->bd(), motor_);
    hiloCuenta_.abrir(md->bd(), motor_);
    activo_ = true;
    vigenciaApertura_ = Vigencia();
    reiniciar(true);
    asegurarIndices();
    Q_EMIT filasRecargadas();
    Q_EMIT lecturaCambiada();
}

// Requests are cancelled before the workers close, and trabajos_ is then set to 0, so no
// unfinished work is counted while closed.
void ConsultaPaginada::cerrar()
{
    if (!activo_)
        return;
    activo_ = false;
    cancelarPedidas();
    cancelarCuenta();
    vigenciaApertura_.cancelar();
    hiloPaginas_.cerrar();
    hiloCuenta_.cerrar();
    trabajos_ = 0;
    total_ = 0;
    olvidarPaginas();
    Q_EMIT filasRecargadas();
    Q_EMIT lecturaCambiada();
}

int ConsultaPaginada::filasEnMemoria() const
{
    int n = 0;
    for (const auto& p : paginas_)
        n += static_cast<int>(p.filas.size());
    return n;
}

// True only when the row's page is cached and long enough: with 100 rows per page, row 250 needs
// page 2 to hold at least 51 rows.
bool ConsultaPaginada::filaLeida(int fila) const
{
    if (!activo_ || fila < 0 || fila >= total_)
        return false;
    const auto it = paginas_.constFind(fila / filasPorPagina_);
    return it != paginas_.cend() && static_cast<size_t>(fila % filasPorPagina_) < it->filas.size();
}

// Runs a local event loop so the workers' answers arrive, ending when the time is up or when a
// lecturaCambiada finds nothing pending; the result says whether all work finished.
bool ConsultaPaginada::esperar(int milisegundos)
{
    if (trabajos_ == 0)
        return true;
    QEventLoop bucle;
    QTimer::singleShot(milisegundos, &bucle, &QEventLoop::quit);
    const auto c = connect(this, &OrigenFilas::lecturaCambiada, &bucle, [this, &bucle] {
        if (trabajos_ == 0)
            bucle.quit();
    });
    bucle.exec();
    disconnect(c);
    return trabajos_ == 0;
}

// Anchors are positions in one order and filter, so they are dropped along with the pages.
void ConsultaPaginada::olvidarPaginas()
{
    paginas_.clear();
    usoPaginas_.clear();
    anclas_.clear();
}

// One LIKE per filtered field, each taking the escaped contains pattern as its parameter; callers
// join them with "and". Dates are formatted as the grid shows them and numbers are cast to text,
// so a filter of 12 finds 120 and 312.
ConsultaPaginada::Condicion ConsultaPaginada::condicion() const
{
    const bool mysql = motor_ != MotorBD::SQLite;
    Condicion r;
    for (auto it = filtros_.cbegin(); it != filtros_.cend(); ++it) {
        const QString& c = campos_[it.key()];
        switch (static_cast<TipoColumna>(tipos_[it.key()])) {
        case TipoColumna::FechaHora:
            // Matched against the text the grid shows.
            r.partes << (mysql ? QStringLiteral("DATE_FORMAT(%1, '%d/%m/%Y %H:%i:%s') LIKE ? ESCAPE '!'")
                               : QStringLiteral("strftime('%d/%m/%Y %H:%M:%S', %1) LIKE ? ESCAPE '!'"))
                            .arg(c);
            break;
        case TipoColumna::Entero64:
        case TipoColumna::Real:
            r.partes << (mysql ? QStringLiteral("CAST(%1 AS CHAR) LIKE ? ESCAPE '!'") : QStringLiteral("CAST(%1 AS TEXT) LIKE ? ESCAPE '!'"))
                            .arg(c);
            break;
        default: {
            // SQLite's LIKE folds only a to z: enough for a text of those letters, while
            // one with accented letters is compared in capitals (a slower, whole-text upper).
            const bool ascii = std::all_of(it.value().cbegin(), it.value().cend(), [](QChar ch) { return ch.unicode() < 0x80; });
            r.partes << (mysql || ascii ? QStringLiteral("%1 LIKE ? ESCAPE '!'") : QStringLiteral("upper(%1) LIKE upper(?) ESCAPE '!'"))
                            .arg(c);
            break;
        }
        }
        r.parametros << patronContiene(it.value());
    }
    return r;
}

// Long texts are cut to their first 2000 characters under their own name, so the columns still
// line up with campos_.
QString ConsultaPaginada::seleccion() const
{
    QStringList columnas;
    for (int i = 0; i < campos_.size(); ++i) {
        if (static_cast<TipoColumna>(tipos_[i]) == TipoColumna::TextoLargo)
            columnas << QStringLiteral("substr(%1, 1, %2) %1").arg(campos_[i]).arg(caracteresTextoLargo);
        else
            columnas << campos_[i];
    }
    return QStringLiteral("select %1 from %2").arg(columnas.join(QStringLiteral(", ")), tabla_);
}

// Without the key among the fields no anchor can be stored, and every read skips from the start or
// the end.
bool ConsultaPaginada::usaAnclas() const
{
    // A long text is read cut, so its value cannot say where a read starts.
    return indiceCampo(campoClave_) >= 0
        && (campoOrden_ < 0 || static_cast<TipoColumna>(tipos_[campoOrden_]) != TipoColumna::TextoLargo);
}

// Builds the stretches of one read. Without a sort, or when sorting by the key, there is a single
// stretch in key order; otherwise null sort values form their own stretch in key order and the
// rest are ordered by sort column, then key. With an anchor (sort value, key) the read starts just
// past it: stretches before the anchor's part are left out, and the anchor's stretch gets the
// starting condition. Each stretch carries a count query with the same where clause, for leer to
// skip past it.
ConsultaPaginada::Lectura ConsultaPaginada::lecturaDesde(const QVariantList* ancla, bool atras, qint64 salto, int limite) const
{
    const QString& k = campoClave_;
    const bool porClave = campoOrden_ < 0 || campos_[campoOrden_].compare(k, Qt::CaseInsensitive) == 0;
    const QString s = porClave ? k : campos_[campoOrden_];
    const bool descendente = campoOrden_ >= 0 && sentidoOrden_ == Qt::DescendingOrder;
    // Going up the index: forwards in an ascending order, backwards in a descending one.
    const bool subiendo = descendente == atras;
    const QString sentido = subiendo ? QStringLiteral("asc") : QStringLiteral("desc");
    const QString tras = subiendo ? QStringLiteral(">") : QStringLiteral("<");
    const QString desde = subiendo ? QStringLiteral(">=") : QStringLiteral("<=");

    // Both databases put empty values first going up: they are a stretch of their own,
    // so that every stretch is one range of an index.
    enum Parte { Nulos, Valores };
    QList<Parte> partesTabla;
    if (porClave)
        partesTabla = {Valores};
    else if (subiendo)
        partesTabla = {Nulos, Valores};
    else
        partesTabla = {Valores, Nulos};
    // An anchor whose sort value is null lies in the nulls stretch; sorting by key has no such
    // stretch.
    const Parte parteAncla = ancla && !porClave && ancla->value(0).isNull() ? Nulos : Valores;

    const Condicion filtro = condicion();
    const QString inicio = seleccion();
    Lectura l;
    l.limite = limite;
    l.salto = salto;
    l.invertir = atras;
    l.columnas = static_cast<int>(campos_.size());
    // Only the first stretch kept starts at the anchor; antesDelAncla is cleared after it, so
    // later stretches are read from their start.
    bool antesDelAncla = ancla != nullptr;
    for (Parte t : partesTabla) {
        if (antesDelAncla && t != parteAncla)
            continue;
        QStringList partes = filtro.partes;
        QVariantList parametros = filtro.parametros;
        QString orden;
        if (t == Nulos) {
            partes << s + QStringLiteral(" is null");
            if (antesDelAncla) {
                partes << QStringLiteral("%1 %2 ?").arg(k, tras);
                parametros << ancla->value(1);
            }
            orden = QStringLiteral(" order by %1 %2").arg(k, sentido);
        } else if (porClave) {
            if (antesDelAncla) {
                partes << QStringLiteral("%1 %2 ?").arg(k, tras);
                parametros << ancla->value(1);
            }
            orden = QStringLiteral(" order by %1 %2").arg(k, sentido);
        } else {
            partes << s + QStringLiteral(" is not null");
            if (antesDelAncla) {
                // The first comparison alone starts the index's range; the rest breaks the ties.
                partes << QStringLiteral("%1 %2 ? and (%1 %3 ? or (%1 = ? and %4 %3 ?))").arg(s, desde, tras, k);
                parametros << ancla->value(0) << ancla->value(0) << ancla->value(0) << ancla->value(1);
            }
            orden = QStringLiteral(" order by %1 %3, %2 %3").arg(s, k, sentido);
        }
        antesDelAncla = false;
        const QString donde = partes.isEmpty() ? QString() : QStringLiteral(" where ") + partes.join(QStringLiteral(" and "));
        l.tramos.push_back(Tramo{inicio + donde + orden, QStringLiteral("select count(*) from ") + tabla_ + donde, parametros});
    }
    return l;
}

// The page covers rows a to b; once the total is known, b is cut to it, so the last page asks only
// for rows that exist. The smallest skip wins among the start (a), the end (total - b, read
// backwards), the nearest anchor before a (read forwards past it) and the nearest anchor at or
// after b (read backwards). E.g. 100 rows per page and 10000 rows: page 95 skips 400 from the end,
// but an anchor at row 9499 makes it skip 0.
ConsultaPaginada::Lectura ConsultaPaginada::lecturaPagina(int numero) const
{
    const qint64 n = filasPorPagina_;
    const qint64 a = numero * n;
    const bool totalSabido = !cuentaPendiente_;
    const qint64 b = totalSabido ? std::clamp<qint64>(total_, a, a + n) : a + n;
    // A read starts at the place known nearest to the page: the start, the end, or a
    // row read before; it skips the rows between, which costs as many steps of an index.
    QVariantList ancla;
    bool conAncla = false;
    bool atras = false;
    qint64 salto = a;
    if (totalSabido && total_ - b < salto) {
        atras = true;
        salto = total_ - b;
    }
    if (usaAnclas() && !anclas_.isEmpty()) {
        // upperBound(a - 1), stepped back once, gives the last anchor at or before row a - 1.
        auto antes = anclas_.upperBound(static_cast<int>(a - 1));
        if (antes != anclas_.cbegin()) {
            --antes;
            if (a - antes.key() - 1 < salto) {
                ancla = antes.value();
                conAncla = true;
                atras = false;
                salto = a - antes.key() - 1;
            }
        }
        // lowerBound(b) gives the first anchor at or after row b, which is b - 1 plus one, the row
        // after the page.
        const auto despues = anclas_.lowerBound(static_cast<int>(b));
        if (despues != anclas_.cend() && despues.key() - b < salto) {
            ancla = despues.value();
            conAncla = true;
            atras = true;
            salto = despues.key() - b;
        }
    }
    return lecturaDesde(conAncla ? &ancla : nullptr, atras, salto, static_cast<int>(b - a));
}

// Drops requests and pages. With contar it also drops the count and asks for a new count and page
// 0; without it the total stays, and valor asks for pages again as the grid repaints.
void ConsultaPaginada::reiniciar(bool contar)
{
    cancelarPedidas();
    if (contar)
        cancelarCuenta();
    hiloPaginas_.interrumpirCanceladas();
    hiloCuenta_.interrumpirCanceladas();
    olvidarPaginas();
    if (contar) {
        pedirCuenta();
        // The first page comes before the count; when it is not full it is the count.
        pedirPagina(0);
    }
}

// Each dropped request takes one from trabajos_, matching the one pedirPagina added.
void ConsultaPaginada::cancelarPedidas()
{
    for (const Pedida& p : std::as_const(pedidas_))
        p.vigencia.cancelar();
    trabajos_ -= static_cast<int>(pedidas_.size());
    pedidas_.clear();
}

void ConsultaPaginada::cancelarCuenta()
{
    // Only a pending count is cancelled, so trabajos_ is never lowered twice for it.
    if (!cuentaPendiente_)
        return;
    vigenciaCuenta_.cancelar();
    cuentaPendiente_ = false;
    --trabajos_;
    hiloCuenta_.interrumpirCanceladas();
}

// Each count gets a new Vigencia and the same filter as the pages. The SQL and its parameters are
// copied into the task because it runs on the worker; the answer goes to cuentaLeida and an error
// to fallo.
void ConsultaPaginada::pedirCuenta()
{
    vigenciaCuenta_ = Vigencia();
    cuentaPendiente_ = true;
    ++trabajos_;
    const Condicion c = condicion();
    QString sql = QStringLiteral("select count(*) from ") + tabla_;
    if (!c.partes.isEmpty())
        sql += QStringLiteral(" where ") + c.partes.join(QStringLiteral(" and "));
    hiloCuenta_.encargar<qint64>(
        vigenciaCuenta_,
        [sql, parametros = c.parametros](QSqlDatabase& bd) {
            QSqlQuery q = lanzar(bd, sql, parametros);
            return q.next() ? q.value(0).toLongLong() : qint64(0);
        },
        [this](qint64 n) { cuentaLeida(n); }, [this](const QString& e) { fallo(e); });
}

// Const so that valor can call it. A page already asked for only gets a newer turn. With four
// pending, the one with the oldest turn is cancelled to make room. The Lectura is built here, on
// this thread, from the anchors and total known now.
void ConsultaPaginada::pedirPagina(int numero) const
{
    auto* self = const_cast<ConsultaPaginada*>(this);
    auto ya = pedidas_.find(numero);
    if (ya != pedidas_.end()) {
        ya->turno = ++turno_;
        return;
    }
    if (pedidas_.size() >= maxPedidas) {
        auto vieja = std::min_element(pedidas_.begin(), pedidas_.end(),
            [](const Pedida& x, const Pedida& y) { return x.turno < y.turno; });
        vieja->vigencia.cancelar();
        pedidas_.erase(vieja);
        --trabajos_;
        self->hiloPaginas_.interrumpirCanceladas();
    }
    const bool empieza = !leyendo();
    const Pedida p{Vigencia(), ++turno_};
    pedidas_.insert(numero, p);
    ++trabajos_;
    const Lectura l = lecturaPagina(numero);
    self->hiloPaginas_.encargar<std::vector<QVariantList>>(
        p.vigencia, [l](QSqlDatabase& bd) { return leer(bd, l); },
        [self, numero](std::vector<QVariantList> filas) { self->paginaLeida(numero, std::move(filas)); },
        [self](const QString& e) { self->fallo(e); });
    // Asked while a grid paints: it hears of the read after the painting.
    if (empieza)
        QMetaObject::invokeMethod(self, [self] { Q_EMIT self->lecturaCambiada(); }, Qt::QueuedConnection);
}

// Stores anchors (sort value, key) for the first and last rows at their positions. Pages are
// evicted least recently used first until there is room; a page read again replaces itself without
// evicting, and goes to the recent end of the use list.
void ConsultaPaginada::paginaLeida(int numero, std::vector<QVariantList> filas)
{
    pedidas_.remove(numero);
    --trabajos_;
    const int n = filasPorPagina_;
    const int primera = numero * n;
    const int leidas = static_cast<int>(filas.size());
    if (usaAnclas() && leidas > 0) {
        // Past 10000 anchors, all of them are forgotten at once.
        if (anclas_.size() > maxAnclas)
            anclas_.clear();
        const int s = campoOrden_ >= 0 ? campoOrden_ : indiceCampo(campoClave_);
        const int k = indiceCampo(campoClave_);
        anclas_.insert(primera, {filas.front().value(s), filas.front().value(k)});
        anclas_.insert(primera + leidas - 1, {filas.back().value(s), filas.back().value(k)});
    }
    while (!paginas_.contains(numero) && usoPaginas_.size() >= paginasGuardadas_)
        paginas_.remove(usoPaginas_.takeFirst());
    usoPaginas_.removeOne(numero);
    usoPaginas_ << numero;
    paginas_.insert(numero, Pagina{std::move(filas)});

    // While the count is pending, a short page 0 is the whole count; otherwise the total grows to
    // cover the rows seen, so the grid can scroll before the count arrives.
    if (cuentaPendiente_) {
        if (numero == 0 && leidas < n) {
            cancelarCuenta();
            cambiarTotal(leidas);
        } else {
            cambiarTotal(std::max(total_, primera + leidas));
        }
    }
    // Only rows within the total are reported, e.g. page 2 of 100 rows with a total of 250 reports
    // rows 200 to 249.
    if (leidas > 0 && primera < total_)
        Q_EMIT filasLeidas(primera, std::min(primera + leidas, total_) - 1);
    Q_EMIT lecturaCambiada();
}

void ConsultaPaginada::cuentaLeida(qint64 n)
{
    cuentaPendiente_ = false;
    --trabajos_;
    // The count is cut to the largest int, since rows are numbered with int.
    cambiarTotal(static_cast<int>(std::min<qint64>(n, std::numeric_limits<int>::max())));
    Q_EMIT lecturaCambiada();
}

// numFilasCambiado goes out only when the total really changes.
void ConsultaPaginada::cambiarTotal(int total)
{
    if (total == total_)
        return;
    total_ = total;
    Q_EMIT numFilasCambiado();
}

void ConsultaPaginada::fallo(const QString& mensaje)
{
    // What the database refused is shown once; nothing more is read until it is opened again.
    cancelarPedidas();
    cancelarCuenta();
    hiloPaginas_.interrumpirCanceladas();
    total_ = 0;
    olvidarPaginas();
    Q_EMIT filasRecargadas();
    Q_EMIT lecturaCambiada();
    // The dialog comes after the reset, so the grid is already empty while it shows.
    dialogos().error(mensaje);
}

// Only for tables in columnasIndexadas. The work is counted in trabajos_ so esperar waits for it,
// and it runs on the count worker under the opening's Vigencia, which cerrar cancels.
void ConsultaPaginada::asegurarIndices()
{
    const QStringList columnas = columnasIndexadas(tabla_);
    if (columnas.isEmpty())
        return;
    ++trabajos_;
    const auto hecho = [this] {
        if (--trabajos_ == 0)
            Q_EMIT lecturaCambiada();
    };
    // Behind the first count. Without an index a sort still works, only slower: a
    // database that refuses one (rights, a peer making it now) goes on without it, and
    // the log says why.
    hiloCuenta_.encargar<bool>(
        vigenciaApertura_,
        [motor = motor_, tabla = tabla_, clave = campoClave_, columnas](QSqlDatabase& bd) {
            crearIndices(bd, motor, tabla, clave, columnas);
            return true;
        },
        [hecho](bool) { hecho(); },
        [hecho, tabla = tabla_](const QString& e) {
            sucesoErrorNoImportante([&] { return QStringLiteral("No se pueden crear los índices de %1 para ordenar: %2").arg(tabla, e); });
            hecho();
        });
}

// Closed, or out of range, gives a null variant. A missing page is asked for and null returned
// until paginaLeida emits. A cached page is moved to the recent end of the use list, and a page
// shorter than expected gives null past its end.
QVariant ConsultaPaginada::valor(int fila, int campo) const
{
    if (!activo_ || fila < 0 || fila >= total_ || campo < 0 || campo >= campos_.size())
        return {};
    const int numero = fila / filasPorPagina_;
    const auto it = paginas_.constFind(numero);
    if (it == paginas_.cend()) {
        pedirPagina(numero);
        return {};
    }
    if (usoPaginas_.constLast() != numero) {
        usoPaginas_.removeOne(numero);
        usoPaginas_ << numero;
    }
    const size_t i = static_cast<size_t>(fila % filasPorPagina_);
    return i < it->filas.size() ? it->filas[i].value(campo) : QVariant();
}

// Raises when the row is not cached or its key is null, so writes and deletes use only a key that
// was actually read.
QVariant ConsultaPaginada::clave(int fila) const
{
    const QVariant k = filaLeida(fila) ? valor(fila, indiceCampo(campoClave_)) : QVariant();
    if (k.isNull())
        throw ErrorBaseDatos(QStringLiteral("La fila %1 ya no está en %2").arg(fila + 1).arg(nombre_));
    return k;
}

void ConsultaPaginada::escribir(int fila, int campo, const QVariant& v)
{
    if (soloLectura_)
        OrigenFilas::escribir(fila, campo, v);
    // One column is written by key, its text cut to the column's length. The cached cell takes
    // md->valorParaBD of the written value, and the page is asked for again.
    const QString& c = campos_.value(campo);
    const QVariantMap recortado = Tmd::recortarFila(tabla_, {{c, v}});
    md->ejecutar(QStringLiteral("update %1 set %2 = ? where %3 = ?").arg(tabla_, c, campoClave_),
        {recortado.value(c), clave(fila)});
    // Shown at once as written; the page is read again to show what the database holds.
    const int numero = fila / filasPorPagina_;
    auto it = paginas_.find(numero);
    const size_t i = static_cast<size_t>(fila % filasPorPagina_);
    if (it != paginas_.end() && i < it->filas.size())
        it->filas[i][campo] = md->valorParaBD(recortado.value(c));
    pedirPagina(numero);
    Q_EMIT filaCambiada(fila);
}

void ConsultaPaginada::eliminarFila(int fila)
{
    if (soloLectura_)
        OrigenFilas::eliminarFila(fila);
    // Deletes by key, then restarts with a new count; meanwhile the total is one less, so 500 rows
    // show as 499 at once.
    md->ejecutar(QStringLiteral("delete from %1 where %2 = ?").arg(tabla_, campoClave_), {clave(fila)});
    const int quedan = std::max(0, total_ - 1);
    reiniciar(true);
    // Counted again beside the window; until then, one row less.
    total_ = quedan;
    Q_EMIT filasRecargadas();
    Q_EMIT lecturaCambiada();
}

// Ignored for an unknown field or unchanged text; an empty text removes that field's filter. While
// open, the total drops to 0 and everything is counted and read again.
void ConsultaPaginada::establecerFiltroCampo(int campo, const QString& texto)
{
    if (campo < 0 || campo >= campos_.size() || filtros_.value(campo) == texto)
        return;
    if (texto.isEmpty())
        filtros_.remove(campo);
    else
        filtros_.insert(campo, texto);
    if (!activo_)
        return;
    total_ = 0;
    reiniciar(true);
    Q_EMIT filasRecargadas();
    Q_EMIT lecturaCambiada();
}

// A field past the end means no sort (-1, key order); the same field and direction do nothing.
void ConsultaPaginada::ordenarPor(int campo, Qt::SortOrder sentido)
{
    if (campo >= campos_.size())
        campo = -1;
    if (campo == campoOrden_ && sentido == sentidoOrden_)
        return;
    campoOrden_ = campo;
    sentidoOrden_ = sentido;
    if (!activo_)
        return;
    // The rows are as many in any order: they stay, and those shown are read again.
    reiniciar(false);
    if (total_ > 0)
        Q_EMIT filasLeidas(0, total_ - 1);
    Q_EMIT lecturaCambiada();
}
