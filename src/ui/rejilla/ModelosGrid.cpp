/*
 * Three chained models feed the grid. ModeloTablaDatos holds the rows, either in its own vector
 * filled from a query or from maps, or read on demand from a bound OrigenFilas, converting every
 * value to its column's kind. FiltroColumnas, a proxy over it, keeps rows whose text contains each
 * column's filter and sorts by raw value; when the data set filters in its database both are
 * passed on to it instead. ModeloAgrupado builds a tree over its source with one node per group
 * value and leaves pointing back to source rows, and rebuilds all of it on any change. Free
 * functions format grouped numbers and work out footer sums and counts.
 */
#include "ui/rejilla/ModelosGrid.h"

#include "core/Conversiones.h"
#include "core/Dialogos.h"
#include "core/Errores.h"
#include "db/OrigenFilas.h"

#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// A field with this name, in any case, is dropped from every column list built here: fixed, from a
// data set or from a query record.
bool esPassword(const QString& campo)
{
    return campo.compare(QStringLiteral("CONTRASENA"), Qt::CaseInsensitive) == 0;
}

// Used only when the schema does not know the field; every type not listed, booleans included, is
// shown as text.
TipoColumna tipoDesdeCampo(const QSqlField& f)
{
    switch (f.metaType().id()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return TipoColumna::FechaHora;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TipoColumna::Entero64;
    case QMetaType::Double:
        return TipoColumna::Real;
    default:
        return TipoColumna::Texto;
    }
}

// Only real numeric types count; a string holding digits does not.
bool esNumero(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

// Rounds to whole units, then inserts the locale's group separator every three digits from the
// right. Example: 1234567.6 rounds to 1234568; the loop inserts at 4 and then 1, giving 1,234,568
// with a comma separator. The minus goes on after grouping so it never sits next to a separator,
// and -0.4 rounds to -0, which is not below zero and prints as 0.
QString formatoMiles(double valor, const QLocale& locale)
{
    const double redondeado = std::round(valor);
    const bool negativo = redondeado < 0;
    QString cifras = QString::number(std::fabs(redondeado), 'f', 0);
    const QString separador = locale.groupSeparator();
    for (qsizetype i = cifras.size() - 3; i > 0; i -= 3)
        cifras.insert(i, separador);
    return negativo ? QLatin1Char('-') + cifras : cifras;
}

// ---------------------------------------------------------------------------
// ModeloTablaDatos

ModeloTablaDatos::ModeloTablaDatos(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Only stored; it takes effect at the next establecerColumnas or cargar.
void ModeloTablaDatos::establecerTabla(const QString& tabla)
{
    tabla_ = tabla;
}

// For each given column the schema's title fills an empty title and the schema's kind replaces the
// given one. A non-empty list makes the columns fixed, so cargar and mapearOrigen keep them; an
// empty list lets the columns come from the data again.
void ModeloTablaDatos::establecerColumnas(const QList<ColumnaGrid>& columnas)
{
    beginResetModel();
    columnas_.clear();
    const Tabla* t = Esquema::tabla(tabla_);
    for (ColumnaGrid c : columnas) {
        if (esPassword(c.campo))
            continue;
        if (t) {
            if (const Columna* col = t->columna(c.campo)) {
                if (c.titulo.isEmpty())
                    c.titulo = t->tituloDe(c.campo);
                c.tipo = col->tipo;
            }
        }
        // A check kind only shows as a box when the column asks for one; otherwise its S/N value
        // is plain text.
        if (c.tipo == TipoColumna::Marca && !c.casilla)
            c.tipo = TipoColumna::Texto;
        if (c.titulo.isEmpty())
            c.titulo = c.campo;
        columnas_ << c;
    }
    columnasFijas_ = !columnas_.isEmpty();
    // Stored rows are positional by column, so they cannot survive a change of columns.
    filas_.clear();
    mapearOrigen();
    endResetModel();
}

// Must run inside a model reset, since it may replace columns_. Without fixed columns it takes the
// data set's fields with schema kinds and titles. Then, for every column, it records the data
// set's field index (-1 when the field is missing) and whether the cell may be edited, so flags()
// needs no lookups per cell.
void ModeloTablaDatos::mapearOrigen()
{
    camposOrigen_.clear();
    editables_.clear();
    if (!origen_)
        return;
    if (!columnasFijas_) {
        columnas_.clear();
        const Tabla* t = Esquema::tabla(origen_->tabla());
        for (const QString& campo : origen_->campos()) {
            if (esPassword(campo))
                continue;
            ColumnaGrid c;
            c.nombre = campo;
            c.campo = campo;
            const Columna* col = t ? t->columna(campo) : nullptr;
            c.tipo = col ? col->tipo : TipoColumna::Texto;
            c.titulo = col ? t->tituloDe(campo) : campo;
            columnas_ << c;
        }
    }
    const Tabla* t = Esquema::tabla(origen_->tabla());
    for (const ColumnaGrid& c : std::as_const(columnas_)) {
        camposOrigen_ << origen_->indiceCampo(c.campo);
        // Generated keys are the database's.
        const Columna* col = t ? t->columna(c.campo) : nullptr;
        // Editable only when the data set has the field and the schema does not mark it
        // autonumeric; a field unknown to the schema counts as editable.
        editables_ << (camposOrigen_.last() >= 0 && (!col || !col->autonumerica));
    }
}

// Old connections go first, so signals from a previous data set no longer reach this model. Own
// rows are cleared, and the data set's row count is copied into filasOrigen_, the count the views
// are told about.
void ModeloTablaDatos::enlazar(OrigenFilas* origen)
{
    beginResetModel();
    for (const auto& c : std::as_const(conexionesOrigen_))
        disconnect(c);
    conexionesOrigen_.clear();
    origen_ = origen;
    filas_.clear();
    mapearOrigen();
    filasOrigen_ = origen_ ? origen_->numFilas() : 0;
    if (origen_) {
        // Rows added or taken away are few and made by hand: the model is laid out again.
        const auto recargar = [this] {
            beginResetModel();
            mapearOrigen();
            filasOrigen_ = origen_->numFilas();
            endResetModel();
        };
        // Reloads, inserts and deletes reset the whole model; a changed row repaints only that
        // row.
        conexionesOrigen_ << connect(origen_, &OrigenFilas::filasRecargadas, this, recargar)
                          << connect(origen_, &OrigenFilas::filaInsertada, this, recargar)
                          << connect(origen_, &OrigenFilas::filaEliminada, this, recargar)
                          << connect(origen_, &OrigenFilas::filaCambiada, this, [this](int f) {
                                 // A row number outside the count the views know is ignored.
                                 if (f >= 0 && f < rowCount())
                                     Q_EMIT dataChanged(index(f, 0), index(f, columnCount() - 1));
                             })
                          << connect(origen_, &OrigenFilas::filasLeidas, this, [this](int primera, int ultima) {
                                 // Clamped to the known count. Example: rows 90..120 read while
                                 // 100 are known repaint 90..99 only.
                                 ultima = std::min(ultima, rowCount() - 1);
                                 if (primera >= 0 && primera <= ultima && columnCount() > 0)
                                     Q_EMIT dataChanged(index(primera, 0), index(ultima, columnCount() - 1));
                             })
                          << connect(origen_, &OrigenFilas::numFilasCambiado, this, [this] {
                                 // The rows held keep their place: the count grows or shrinks at the end.
                                 const int nuevas = origen_->numFilas();
                                 // Example: going from 100 to 150 inserts rows 100..149; going
                                 // down to 80 removes rows 80..99. filasOrigen_ changes between
                                 // the begin and end calls so views see the old count before and
                                 // the new one after.
                                 if (nuevas > filasOrigen_) {
                                     beginInsertRows({}, filasOrigen_, nuevas - 1);
                                     filasOrigen_ = nuevas;
                                     endInsertRows();
                                 } else if (nuevas < filasOrigen_) {
                                     beginRemoveRows({}, nuevas, filasOrigen_ - 1);
                                     filasOrigen_ = nuevas;
                                     endRemoveRows();
                                 }
                             })
                          << connect(origen_, &QObject::destroyed, this, [this] {
                                 // A destroyed data set leaves the model unbound and empty, with
                                 // the columns kept.
                                 beginResetModel();
                                 origen_ = nullptr;
                                 filasOrigen_ = 0;
                                 camposOrigen_.clear();
                                 editables_.clear();
                                 endResetModel();
                             });
    }
    endResetModel();
}

// Case-insensitive; the first matching column wins, and -1 means none.
int ModeloTablaDatos::columnaDe(const QString& campo) const
{
    for (int i = 0; i < columnas_.size(); ++i)
        if (columnas_[i].campo.compare(campo, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// One column per record field, the password field excepted; schema kind and title when the table
// knows the field, else the SQL type and the field name.
void ModeloTablaDatos::columnasDesdeRegistro(const QSqlRecord& r)
{
    columnas_.clear();
    const Tabla* t = Esquema::tabla(tabla_);
    for (int i = 0; i < r.count(); ++i) {
        const QSqlField f = r.field(i);
        if (esPassword(f.name()))
            continue;
        ColumnaGrid c;
        c.nombre = f.name();
        c.campo = f.name();
        const Columna* col = t ? t->columna(f.name()) : nullptr;
        c.tipo = col ? col->tipo : tipoDesdeCampo(f);
        c.titulo = col ? t->tituloDe(f.name()) : f.name();
        columnas_ << c;
    }
}

// Null or invalid input gives an invalid QVariant, shown as an empty cell. A date is tried as SQL
// text, then ISO, then a plain yyyy-MM-dd day at midnight; when none parses, the trimmed text is
// kept. Numbers that do not parse keep their original value.
QVariant ModeloTablaDatos::convertir(const QVariant& v, TipoColumna tipo) const
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (tipo) {
    case TipoColumna::FechaHora: {
        if (v.metaType().id() == QMetaType::QDateTime)
            return v;
        if (v.metaType().id() == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        const QString s = v.toString().trimmed();
        QDateTime d = fechaHoraSQL(s);
        if (!d.isValid())
            d = QDateTime::fromString(s, Qt::ISODate);
        if (!d.isValid()) {
            const QDate f = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
            if (f.isValid())
                d = QDateTime(f, QTime(0, 0));
        }
        return d.isValid() ? QVariant(d) : QVariant(s);
    }
    case TipoColumna::Entero64: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        return ok ? QVariant(n) : v;
    }
    case TipoColumna::Real: {
        bool ok = false;
        const double n = v.toDouble(&ok);
        return ok ? QVariant(n) : v;
    }
    case TipoColumna::Marca:
        // Trimmed and upper-cased, so " s" becomes "S", the value that checks the box.
        return v.toString().trimmed().toUpper();
    case TipoColumna::Texto:
    case TipoColumna::TextoLargo:
        return v.toString();
    }
    return v;
}

// One converted value per column, in column order, each read by field name through the callback.
std::vector<QVariant> ModeloTablaDatos::filaDesde(const std::function<QVariant(const QString&)>& leer) const
{
    std::vector<QVariant> fila;
    fila.reserve(columnas_.size());
    for (const ColumnaGrid& c : columnas_)
        fila.push_back(convertir(leer(c.campo), c.tipo));
    return fila;
}

// Reads from the query's current position to its end, so every remaining record is loaded before
// the views hear of any row.
void ModeloTablaDatos::cargar(QSqlQuery& consulta)
{
    beginResetModel();
    filas_.clear();
    const QSqlRecord r = consulta.record();
    if (!columnasFijas_)
        columnasDesdeRegistro(r);
    // Field positions found once, not per row.
    QHash<QString, int> posiciones;
    // Keys are upper-cased, so a column matches its query field in any case; a column missing from
    // the query gets an empty cell.
    for (int i = 0; i < r.count(); ++i)
        posiciones.insert(r.fieldName(i).toUpper(), i);
    while (consulta.next()) {
        filas_.push_back(filaDesde([&](const QString& campo) {
            const int p = posiciones.value(campo.toUpper(), -1);
            return p < 0 ? QVariant() : consulta.value(p);
        }));
    }
    endResetModel();
}

void ModeloTablaDatos::vaciar()
{
    beginResetModel();
    filas_.clear();
    endResetModel();
}

// Keys are upper-cased so the map's case does not matter; a column whose field is missing gets an
// empty cell.
void ModeloTablaDatos::agregarFila(const QVariantMap& fila)
{
    QHash<QString, QVariant> porNombre;
    for (auto it = fila.begin(); it != fila.end(); ++it)
        porNombre.insert(it.key().toUpper(), it.value());
    const int n = static_cast<int>(filas_.size());
    // Announced as one inserted row so the filter adds just that row instead of resetting.
    beginInsertRows({}, n, n);
    filas_.push_back(filaDesde([&](const QString& campo) { return porNombre.value(campo.toUpper()); }));
    endInsertRows();
}

// Field names become the map's keys, so the record goes through the same by-name lookup.
void ModeloTablaDatos::agregarFila(const QSqlRecord& fila)
{
    QVariantMap m;
    for (int i = 0; i < fila.count(); ++i)
        m.insert(fila.fieldName(i), fila.value(i));
    agregarFila(m);
}

// Out-of-range cells give an invalid value. A bound data set is read and converted on every call;
// own rows were converted when stored.
QVariant ModeloTablaDatos::valor(int fila, int columna) const
{
    if (fila < 0 || fila >= rowCount() || columna < 0 || columna >= columnas_.size())
        return {};
    if (origen_)
        return convertir(origen_->valor(fila, camposOrigen_.value(columna, -1)), columnas_[columna].tipo);
    return filas_[static_cast<size_t>(fila)][static_cast<size_t>(columna)];
}

// Keyed by field name; a row out of range gives every field as an invalid value.
QVariantMap ModeloTablaDatos::fila(int fila) const
{
    QVariantMap m;
    for (int c = 0; c < columnas_.size(); ++c)
        m.insert(columnas_[c].campo, valor(fila, c));
    return m;
}

int ModeloTablaDatos::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // A bound data set's count as the views last heard of it.
    return origen_ ? filasOrigen_ : static_cast<int>(filas_.size());
}

int ModeloTablaDatos::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columnas_.size());
}

// A date that did not parse is still a string and is shown as it is. A long text is cut to 300
// characters and its line breaks become spaces.
QString ModeloTablaDatos::textoCelda(const QVariant& v, TipoColumna tipo)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (tipo) {
    case TipoColumna::FechaHora: {
        if (v.metaType().id() != QMetaType::QDateTime)
            return v.toString();
        // Midnight is a time like any other: a row read at 00:00:00 keeps its time.
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case TipoColumna::Real: {
        const double n = v.toDouble();
        // Grouped like the footers that add them up.
        return n == std::floor(n) && std::fabs(n) < 1e15 ? formatoMiles(n) : QLocale().toString(n);
    }
    case TipoColumna::TextoLargo: {
        // A long text shows its start on one line; the tip holds more.
        QString s = v.toString().left(300);
        s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return s;
    }
    default:
        return v.toString();
    }
}

// Display gives the column's presentar text when it has one, no text for checks (the delegate
// draws the box) and otherwise textoCelda. Edit gives text the editor can read back through
// setData. RolValor gives the converted value, the one sorting, filtering, grouping and sums use.
QVariant ModeloTablaDatos::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const ColumnaGrid& c = columnas_[index.column()];
    const QVariant v = valor(index.row(), index.column());
    // A row on its way from the database shows nothing yet (asking for it sent for it).
    if (origen_ && !origen_->filaLeida(index.row()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        if (c.presentar && !v.isNull())
            return c.presentar(v.toString());
        return c.tipo == TipoColumna::Marca ? QVariant() : QVariant(textoCelda(v, c.tipo));
    case Qt::EditRole:
        if (c.tipo == TipoColumna::FechaHora && v.metaType().id() == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        if (c.tipo == TipoColumna::Real && !v.isNull())
            return textoCelda(v, c.tipo);
        return v.isNull() ? QString() : v.toString();
    case RolValor:
        return v;
    case Qt::CheckStateRole:
        if (c.tipo == TipoColumna::Marca)
            return v.toString() == QLatin1String("S") ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ToolTipRole:
        if (c.tipo == TipoColumna::TextoLargo && !v.isNull())
            return (c.presentar ? c.presentar(v.toString()) : v.toString()).left(2000);
        return {};
    case Qt::TextAlignmentRole:
        if (c.tipo == TipoColumna::Entero64 || c.tipo == TipoColumna::Real)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (c.tipo == TipoColumna::Marca)
            return QVariant::fromValue(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

// UserRole on a horizontal section gives the column's field name; anything else falls back to the
// base class.
QVariant ModeloTablaDatos::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < columnas_.size()) {
        if (role == Qt::DisplayRole)
            return columnas_[section].titulo;
        if (role == Qt::UserRole)
            return columnas_[section].campo;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Editable only with editing on, a data set bound, the column mapped and not autonumeric, and the
// data set allowing edits.
Qt::ItemFlags ModeloTablaDatos::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Asked for every row when a view lays them out: known by column beforehand.
    if (edicion_ && origen_ && editables_.value(index.column()) && origen_->editable())
        f |= Qt::ItemIsEditable;
    return f;
}

// Parses the typed text by column kind and writes it through the data set. On success nothing is
// emitted here; the filaCambiado connection made in enlazar is what repaints a row. On a parse or
// write error the message is shown and the cell repainted.
bool ModeloTablaDatos::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const ColumnaGrid& c = columnas_[index.column()];
    try {
        QVariant v = value;
        const QString texto = value.toString().trimmed();
        // Empty text clears a number, date or check; text columns keep the value as typed,
        // untrimmed.
        if (texto.isEmpty() && c.tipo != TipoColumna::Texto && c.tipo != TipoColumna::TextoLargo) {
            v = QVariant();
        } else if (c.tipo == TipoColumna::FechaHora) {
            QDateTime d = QDateTime::fromString(texto, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
            if (!d.isValid())
                d = QDateTime(QDate::fromString(texto, QStringLiteral("dd/MM/yyyy")), QTime(0, 0));
            if (!d.isValid())
                throw ErrorConversion(QStringLiteral("'%1' no es una fecha válida").arg(texto));
            v = d;
        } else if (c.tipo == TipoColumna::Entero64) {
            bool ok = false;
            v = texto.toLongLong(&ok);
            if (!ok)
                throw ErrorConversion(QStringLiteral("'%1' no es un valor entero válido").arg(texto));
        } else if (c.tipo == TipoColumna::Real) {
            bool ok = false;
            // The locale's form comes first, so grouped text such as the Edit role gives parses
            // back; plain C-style digits are tried next.
            v = QLocale().toDouble(texto, &ok);
            if (!ok)
                v = texto.toDouble(&ok);
            if (!ok)
                throw ErrorConversion(QStringLiteral("'%1' no es un valor numérico válido").arg(texto));
        } else if (c.tipo == TipoColumna::Marca) {
            v = texto.toUpper();
        }
        // The flags check above guarantees origen_ is bound and the field index is not -1.
        origen_->escribir(index.row(), camposOrigen_[index.column()], v);
        return true;
    } catch (const std::exception& e) {
        // The cell goes back to what the database holds.
        dialogos().error(mensajeError(e));
        Q_EMIT dataChanged(index, index);
        return false;
    }
}

// Acts only when the data set sorts in its database; otherwise sorting belongs to the proxy and
// nothing happens here.
void ModeloTablaDatos::sort(int column, Qt::SortOrder order)
{
    if (origen_ && origen_->filtraEnOrigen())
        origen_->ordenarPor(camposOrigen_.value(column, -1), order);
}

// ---------------------------------------------------------------------------
// FiltroColumnas

FiltroColumnas::FiltroColumnas(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    // Sorting uses the converted value, so numbers and dates compare by value rather than by their
    // text.
    setSortRole(ModeloTablaDatos::RolValor);
    setDynamicSortFilter(true);
}

// Uses datos_ when set, otherwise the source cast to ModeloTablaDatos; false when there is no such
// model, no data set, or the data set filters locally.
bool FiltroColumnas::enOrigen() const
{
    const auto* m = datos_ ? datos_ : qobject_cast<const ModeloTablaDatos*>(sourceModel());
    return m && m->origen() && m->origen()->filtraEnOrigen();
}

// Ignored while inactive or when the text is unchanged; empty text removes the column's filter.
// The text is stored even when the data set does the filtering, so filtro() still returns it.
void FiltroColumnas::establecerFiltro(int columna, const QString& texto)
{
    if (!activo_ || filtros_.value(columna) == texto)
        return;
    if (texto.isEmpty())
        filtros_.remove(columna);
    else
        filtros_.insert(columna, texto);
    if (enOrigen()) {
        // The static_cast holds because enOrigen only returned true after the same source passed
        // qobject_cast.
        const auto* m = datos_ ? datos_ : static_cast<const ModeloTablaDatos*>(sourceModel());
        try {
            m->origen()->establecerFiltroCampo(m->campoOrigen(columna), texto);
        } catch (const std::exception& e) {
            dialogos().error(mensajeError(e));
        }
        return;
    }
    // Only local filtering needs the rows checked again; with database filtering filterAcceptsRow
    // accepts every row.
    invalidateRowsFilter();
}

void FiltroColumnas::sort(int column, Qt::SortOrder order)
{
    // The data set sorts the rows itself, so the proxy's own sort state is left untouched.
    if (enOrigen()) {
        try {
            sourceModel()->sort(column, order);
        } catch (const std::exception& e) {
            dialogos().error(mensajeError(e));
        }
        return;
    }
    QSortFilterProxyModel::sort(column, order);
}

QString FiltroColumnas::filtro(int columna) const
{
    return filtros_.value(columna);
}

void FiltroColumnas::limpiarFiltros()
{
    if (filtros_.isEmpty())
        return;
    // Keys are copied first because each establecerFiltro call removes its entry from filtros_.
    const QList<int> columnas = filtros_.keys();
    for (int c : columnas)
        establecerFiltro(c, QString());
}

void FiltroColumnas::establecerActivo(bool activo)
{
    if (activo_ == activo)
        return;
    // Filters switched off must not keep hiding rows the user cannot see the reason for.
    limpiarFiltros();
    // Set only after clearing, since establecerFiltro ignores every call while inactive.
    activo_ = activo;
}

// Every filter must match (they are joined by AND), each as a case-insensitive substring of the
// cell's text. Example: a cell showing 1,234,567 fails on "1234", but its raw value 1234567
// contains "1234", so the row is kept.
bool FiltroColumnas::filterAcceptsRow(int fila, const QModelIndex& padre) const
{
    if (filtros_.isEmpty() || enOrigen())
        return true;
    const QAbstractItemModel* m = sourceModel();
    for (auto it = filtros_.cbegin(); it != filtros_.cend(); ++it) {
        const QModelIndex i = m->index(fila, it.key(), padre);
        // A check column is matched by its "S"/"N" value.
        QString texto = i.data(Qt::DisplayRole).toString();
        if (i.data(Qt::CheckStateRole).isValid())
            texto = i.data(ModeloTablaDatos::RolValor).toString();
        if (texto.contains(it.value(), Qt::CaseInsensitive))
            continue;
        // A grouped number also matches the digits typed without the grouping.
        const QVariant valor = i.data(ModeloTablaDatos::RolValor);
        // A non-numeric value that missed the text test rejects the row.
        if (!esNumero(valor) || !valor.toString().contains(it.value()))
            return false;
    }
    return true;
}

// Empty values sort before everything, and two empties count as equal. Two numbers compare
// numerically and two date-times chronologically; any other pair, a number against a string
// included, compares as case-insensitive text.
bool valorMenor(const QVariant& a, const QVariant& b)
{
    const bool aVacio = a.isNull() || !a.isValid();
    const bool bVacio = b.isNull() || !b.isValid();
    if (aVacio || bVacio)
        return aVacio && !bVacio;
    if (esNumero(a) && esNumero(b))
        return a.toDouble() < b.toDouble();
    if (a.metaType().id() == QMetaType::QDateTime && b.metaType().id() == QMetaType::QDateTime)
        return a.toDateTime() < b.toDateTime();
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive) < 0;
}

bool FiltroColumnas::lessThan(const QModelIndex& a, const QModelIndex& b) const
{
    return valorMenor(a.data(sortRole()), b.data(sortRole()));
}

// ---------------------------------------------------------------------------
// ModeloAgrupado

struct ModeloAgrupado::Nodo {
    // Null only on the root.
    Nodo* padre = nullptr;
    int fila = 0;        // position under its parent
    int filaFuente = -1; // leaves only
    int columna = -1;    // groups only: the grouping column
    QVariant valor;      // groups only
    QString texto;       // groups only
    // Children are owned here, so replacing the root frees the whole tree and leaves the old
    // indexes dangling; that is why every rebuild is a model reset.
    std::vector<std::unique_ptr<Nodo>> hijos;
};

// The root always exists, so nodo() can return it for an invalid index.
ModeloAgrupado::ModeloAgrupado(QObject* parent)
    : QAbstractItemModel(parent)
    , raiz_(std::make_unique<Nodo>())
{
}

ModeloAgrupado::~ModeloAgrupado() = default;

// Structural and data changes of the source rebuild the whole tree; header changes are just passed
// on. The tree is rebuilt at once, even with no source.
void ModeloAgrupado::establecerFuente(QAbstractItemModel* fuente)
{
    for (const auto& c : conexiones_)
        disconnect(c);
    conexiones_.clear();
    fuente_ = fuente;
    if (fuente_) {
        // Any change of the rows regroups them all: grouping is a view the user asked for, not the check's path.
        const auto rehacer = [this] { reconstruir(); };
        conexiones_ << connect(fuente_, &QAbstractItemModel::modelReset, this, rehacer)
                    << connect(fuente_, &QAbstractItemModel::layoutChanged, this, rehacer)
                    << connect(fuente_, &QAbstractItemModel::rowsInserted, this, rehacer)
                    << connect(fuente_, &QAbstractItemModel::rowsRemoved, this, rehacer)
                    << connect(fuente_, &QAbstractItemModel::rowsMoved, this, rehacer)
                    << connect(fuente_, &QAbstractItemModel::columnsInserted, this, rehacer)
                    << connect(fuente_, &QAbstractItemModel::columnsRemoved, this, rehacer)
                    << connect(fuente_, &QAbstractItemModel::dataChanged, this, rehacer)
                    << connect(fuente_, &QAbstractItemModel::headerDataChanged, this,
                           [this](Qt::Orientation o, int a, int b) { Q_EMIT headerDataChanged(o, a, b); });
    }
    reconstruir();
}

// A list of source columns, outermost first; an unchanged list does not rebuild.
void ModeloAgrupado::establecerAgrupacion(const QList<int>& columnas)
{
    if (agrupacion_ == columnas)
        return;
    agrupacion_ = columnas;
    reconstruir();
}

// The column whose cells show the group labels.
void ModeloAgrupado::establecerColumnaTexto(int columna)
{
    if (columnaTexto_ == columna)
        return;
    columnaTexto_ = columna;
    reconstruir();
}

// Rebuilds from source rows 0..n-1 in the source's current order, and emits reconstruido only
// after the reset ends, so listeners see the new tree.
void ModeloAgrupado::reconstruir()
{
    beginResetModel();
    raiz_ = std::make_unique<Nodo>();
    if (fuente_) {
        std::vector<int> filas(static_cast<size_t>(fuente_->rowCount()));
        for (size_t i = 0; i < filas.size(); ++i)
            filas[i] = static_cast<int>(i);
        agrupar(*raiz_, filas, 0);
    }
    endResetModel();
    Q_EMIT reconstruido();
}

// Past the last grouping level, the rows become leaves in the order given. Otherwise rows are
// bucketed by the case-folded text of their raw value, with null values sharing one reserved key,
// so "abc" and "ABC" fall into one group.
void ModeloAgrupado::agrupar(Nodo& padre, const std::vector<int>& filas, int nivel)
{
    if (nivel >= agrupacion_.size() || !fuente_) {
        for (int f : filas) {
            auto hoja = std::make_unique<Nodo>();
            hoja->padre = &padre;
            hoja->fila = static_cast<int>(padre.hijos.size());
            hoja->filaFuente = f;
            padre.hijos.push_back(std::move(hoja));
        }
        return;
    }
    const int columna = agrupacion_[nivel];
    // Groups keep the order of their first row inside the same value, then are sorted by value.
    std::vector<std::pair<QVariant, std::vector<int>>> grupos;
    QHash<QString, size_t> porClave;
    for (int f : filas) {
        const QVariant v = fuente_->index(f, columna).data(ModeloTablaDatos::RolValor);
        const QString clave = v.isNull() ? QStringLiteral("\x01") : v.toString().toCaseFolded();
        auto it = porClave.find(clave);
        if (it == porClave.end()) {
            it = porClave.insert(clave, grupos.size());
            grupos.push_back({v, {}});
        }
        grupos[it.value()].second.push_back(f);
    }
    const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(fuente_);
    // Groups follow the header's direction only when the proxy is sorted by this same grouping
    // column.
    const bool descendente =
        proxy && proxy->sortColumn() == columna && proxy->sortOrder() == Qt::DescendingOrder;
    // stable_sort keeps groups whose values compare equal in the order of their first row.
    std::stable_sort(grupos.begin(), grupos.end(), [descendente](const auto& a, const auto& b) {
        return descendente ? valorMenor(b.first, a.first) : valorMenor(a.first, b.first);
    });
    const QString titulo = fuente_->headerData(columna, Qt::Horizontal).toString();
    for (auto& [valor, filasGrupo] : grupos) {
        auto g = std::make_unique<Nodo>();
        g->padre = &padre;
        g->fila = static_cast<int>(padre.hijos.size());
        g->columna = columna;
        g->valor = valor;
        const QModelIndex muestra = fuente_->index(filasGrupo.front(), columna);
        // The label uses the first row's display text; a check column has none, so its S/N value
        // is shown instead.
        QString textoValor = muestra.data(Qt::DisplayRole).toString();
        if (muestra.data(Qt::CheckStateRole).isValid())
            textoValor = valor.toString();
        // Example: a column titled Tipo, value A and 3 rows gives "Tipo : A (3)".
        g->texto = QStringLiteral("%1 : %2 (%3)").arg(titulo, textoValor).arg(filasGrupo.size());
        // Subgroups are built before the group is attached; fila was already taken from the
        // parent's current child count, so positions stay right.
        agrupar(*g, filasGrupo, nivel + 1);
        padre.hijos.push_back(std::move(g));
    }
}

const ModeloAgrupado::Nodo* ModeloAgrupado::nodo(const QModelIndex& index) const
{
    // An invalid index stands for the root; valid ones carry their node as the internal pointer.
    return index.isValid() ? static_cast<const Nodo*>(index.internalPointer()) : raiz_.get();
}

bool ModeloAgrupado::esGrupo(const QModelIndex& index) const
{
    // The root is never a group; any other node without a source row is.
    return index.isValid() && nodo(index)->filaFuente < 0;
}

int ModeloAgrupado::filaFuente(const QModelIndex& index) const
{
    return index.isValid() ? nodo(index)->filaFuente : -1;
}

QModelIndex ModeloAgrupado::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 has children, the usual rule for trees in item views.
    if (parent.isValid() && parent.column() != 0)
        return {};
    const Nodo* p = nodo(parent);
    if (row < 0 || column < 0 || row >= static_cast<int>(p->hijos.size()) || column >= columnCount())
        return {};
    // Every column of a row shares the same node pointer.
    return createIndex(row, column, p->hijos[static_cast<size_t>(row)].get());
}

QModelIndex ModeloAgrupado::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    const Nodo* p = nodo(index)->padre;
    // Top-level items have the invisible root as parent and so return an invalid index.
    if (!p || p == raiz_.get())
        return {};
    return createIndex(p->fila, 0, const_cast<Nodo*>(p));
}

int ModeloAgrupado::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return static_cast<int>(nodo(parent)->hijos.size());
}

int ModeloAgrupado::columnCount(const QModelIndex&) const
{
    // Groups have as many columns as the source, so a label can sit in any column.
    return fuente_ ? fuente_->columnCount() : 0;
}

QVariant ModeloAgrupado::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Nodo* n = nodo(index);
    // Leaves pass every role to the same column of their source row.
    if (n->filaFuente >= 0)
        return fuente_->index(n->filaFuente, index.column()).data(role);
    // Groups give their label in the label column for display and tooltip, in any column for
    // RolGrupo, a bold font in every column, and nothing else.
    if (role == RolGrupo || (index.column() == columnaTexto_ && (role == Qt::DisplayRole || role == Qt::ToolTipRole)))
        return n->texto;
    if (role == Qt::FontRole) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

QVariant ModeloAgrupado::headerData(int section, Qt::Orientation orientation, int role) const
{
    return fuente_ ? fuente_->headerData(section, orientation, role) : QVariant();
}

Qt::ItemFlags ModeloAgrupado::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Nodo* n = nodo(index);
    // Leaves keep their source flags, so cells stay editable inside groups; groups are enabled
    // only and cannot be selected.
    if (n->filaFuente >= 0)
        return fuente_->index(n->filaFuente, index.column()).flags();
    return Qt::ItemIsEnabled;
}

void ModeloAgrupado::sort(int column, Qt::SortOrder order)
{
    // The source's sort emits a layout change, which rebuilds the tree in the new order.
    if (fuente_)
        fuente_->sort(column, order);
}

// ---------------------------------------------------------------------------

double sumaColumna(const QAbstractItemModel& filas, int columna, int primera, int ultima)
{
    // Inclusive range; a non-numeric or empty value adds 0, and a range with ultima below primera
    // gives 0.
    double suma = 0;
    for (int f = primera; f <= ultima; ++f)
        suma += filas.index(f, columna).data(ModeloTablaDatos::RolValor).toDouble();
    return suma;
}

QString textoSumario(double valor, TipoSumario tipo, bool miles)
{
    switch (tipo) {
    case TipoSumario::Ninguno:
        return {};
    case TipoSumario::Cuenta:
        // Without grouping, a count is cut to a whole number and a sum uses the locale's own
        // number text.
        return miles ? formatoMiles(valor) : QString::number(static_cast<qint64>(valor));
    case TipoSumario::Suma:
        return miles ? formatoMiles(valor) : QLocale().toString(valor);
    }
    return {};
}

QString textoSumario(const QAbstractItemModel& filas, int columna, TipoSumario tipo, bool miles)
{
    // A sum covers all of the model's rows (0 when it has none); a count is simply the row count.
    const double valor = tipo == TipoSumario::Suma ? sumaColumna(filas, columna, 0, filas.rowCount() - 1) : filas.rowCount();
    return textoSumario(valor, tipo, miles);
}
