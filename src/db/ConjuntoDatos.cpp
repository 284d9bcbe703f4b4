/*
 * Keeps a table or a query in memory as rows of variants, with a current row and an edit buffer,
 * reading and writing through md by the key field. abrir runs the select, wrapping it in the
 * filter when that is on, takes the field names from the result and converts each value by the
 * schema's column type. Moving with irA posts any pending edit first. editar copies the current
 * row into buffer_, establecerValor changes buffer cells and marks them in modificados_, and
 * guardar writes only the marked cells, reads the row back by key and returns to Navegando.
 * cancelar and eliminar drop the buffer or the row and keep the current index within the rows.
 */
#include "db/ConjuntoDatos.h"

#include "core/Conversiones.h"
#include "core/Errores.h"
#include "db/Esquema.h"
#include "db/Tmd.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Tries each format in turn and keeps the first that parses: fechaHoraSQL's form, ISO 8601,
// day/month/year with time, then two date-only forms taken at midnight. A text none of them reads
// gives an invalid QDateTime.
QDateTime fechaDesdeTexto(const QString& s)
{
    QDateTime d = fechaHoraSQL(s);
    if (!d.isValid())
        d = QDateTime::fromString(s, Qt::ISODate);
    if (!d.isValid())
        d = QDateTime::fromString(s, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    // The validity check comes first in the loop, so the date-only forms are tried only when every
    // earlier format failed, and the first that parses ends the loop.
    for (const QString& formato : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd/MM/yyyy")}) {
        if (d.isValid())
            break;
        const QDate f = QDate::fromString(s, formato);
        if (f.isValid())
            d = QDateTime(f, QTime(0, 0));
    }
    return d;
}

} // namespace

// A table data set selects every column of tabla_; consulta replaces sql_ after construction.
ConjuntoDatos::ConjuntoDatos(QString nombre, QString tabla, QString campoClave, bool soloLectura, QObject* parent)
    : OrigenFilas(parent)
    , nombre_(std::move(nombre))
    , tabla_(std::move(tabla))
    , campoClave_(std::move(campoClave))
    , sql_(QStringLiteral("select * from ") + tabla_)
    , soloLectura_(soloLectura)
{
}

// Builds a table data set and swaps its select for sql. With an empty tabla, editable() is false,
// so the result can only be read.
ConjuntoDatos* ConjuntoDatos::consulta(
    QString nombre, QString sql, QString tabla, QString campoClave, bool soloLectura, QObject* parent)
{
    auto* c = new ConjuntoDatos(std::move(nombre), std::move(tabla), std::move(campoClave), soloLectura, parent);
    c->sql_ = std::move(sql);
    return c;
}

// Brings a value to its column's schema type: a FechaHora text is parsed by fechaDesdeTexto, and
// an Entero64 becomes a qlonglong when it converts. Nulls, unknown tables or columns, other types
// and failed conversions come back unchanged, so an unreadable date stays a string for guardar to
// reject.
QVariant ConjuntoDatos::convertir(const QString& campo, const QVariant& v) const
{
    if (v.isNull())
        return v;
    const Tabla* t = Esquema::tabla(tabla_);
    const Columna* c = t ? t->columna(campo) : nullptr;
    if (!c)
        return v;
    switch (c->tipo) {
    case TipoColumna::FechaHora:
        if (v.metaType().id() == QMetaType::QString) {
            const QDateTime d = fechaDesdeTexto(v.toString().trimmed());
            return d.isValid() ? QVariant(d) : v;
        }
        return v;
    case TipoColumna::Entero64: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        return ok ? QVariant(n) : v;
    }
    default:
        return v;
    }
}

// Goes by position: value i of the record belongs to campos_[i], which abrir took from the same
// query's record.
QVariantList ConjuntoDatos::leerFila(const QSqlRecord& r) const
{
    QVariantList fila;
    fila.reserve(campos_.size());
    for (int i = 0; i < campos_.size(); ++i)
        fila << convertir(campos_[i], r.value(i));
    return fila;
}

// Does nothing when already open and raises without md. With the filter on and a condition set,
// the select becomes a subquery, e.g. "select * from (select * from cuentas) f where ID > 3", so
// the condition sees the query's columns.
void ConjuntoDatos::abrir()
{
    if (activo())
        return;
    if (!md)
        throw ErrorBaseDatos(QStringLiteral("No hay conexión con la base de datos"));
    QString sql = sql_;
    if (filtrado_ && !filtro_.isEmpty())
        sql = QStringLiteral("select * from (%1) f where %2").arg(sql_, filtro_);
    QSqlQuery q = md->consultar(sql);
    const QSqlRecord r = q.record();
    campos_.clear();
    for (int i = 0; i < r.count(); ++i)
        campos_ << r.fieldName(i);
    filas_.clear();
    while (q.next())
        filas_.push_back(leerFila(q.record()));
    // The current row becomes the first, or -1 on an empty result; the buffer and marks of any
    // earlier opening are dropped.
    actual_ = filas_.empty() ? -1 : 0;
    buffer_.clear();
    modificados_.clear();
    estado_ = Estado::Navegando;
    Q_EMIT filasRecargadas();
    Q_EMIT estadoCambiado();
    Q_EMIT actualCambiado(actual_);
}

void ConjuntoDatos::cerrar()
{
    if (!activo())
        return;
    filas_.clear();
    buffer_.clear();
    modificados_.clear();
    actual_ = -1;
    estado_ = Estado::Cerrado;
    Q_EMIT filasRecargadas();
    Q_EMIT estadoCambiado();
}

// Posts a pending edit first; if that raises, nothing is re-read. The state is forced to Cerrado
// because abrir returns at once on an active data set. Afterwards it looks for the remembered key;
// when the key is gone it keeps the old position, cut to the new last row, e.g. position 7 with 5
// rows left goes to row 4.
void ConjuntoDatos::refrescar()
{
    if (!activo())
        return;
    if (estado_ != Estado::Navegando)
        guardar();
    const QVariant clave = actual_ >= 0 ? valor(campoClave_) : QVariant();
    const int posicion = actual_;
    estado_ = Estado::Cerrado;
    filas_.clear();
    abrir();
    if (!clave.isNull() && !localizar(campoClave_, clave) && posicion >= 0 && !filas_.empty())
        irA(std::min(posicion, numFilas() - 1));
}

// Emits estadoCambiado only on a real change.
void ConjuntoDatos::cambiarEstado(Estado e)
{
    if (estado_ == e)
        return;
    estado_ = e;
    Q_EMIT estadoCambiado();
}

void ConjuntoDatos::irA(int fila)
{
    if (!activo() || filas_.empty())
        return;
    // An index out of range lands on the nearest end, e.g. irA(10) with 4 rows goes to row 3 and
    // irA(-1) to row 0. Moving to the row already current posts nothing.
    fila = std::clamp(fila, 0, numFilas() - 1);
    if (fila == actual_)
        return;
    // If guardar raises, the exception leaves before actual_ changes, so the current row stays on
    // the unsaved record.
    if (estado_ != Estado::Navegando)
        guardar();
    // Posting a new row may have moved nothing, but keep within the rows.
    actual_ = std::clamp(fila, 0, numFilas() - 1);
    Q_EMIT actualCambiado(actual_);
}

// Compares values as text, so a key read as the number 5 matches a search for "5"; null values
// never match. The result is whether the current row ended on the first match.
bool ConjuntoDatos::localizar(const QString& campo, const QVariant& buscado)
{
    const int c = indiceCampo(campo);
    if (c < 0)
        return false;
    for (int i = 0; i < numFilas(); ++i) {
        const QVariant& v = filas_[static_cast<size_t>(i)][c];
        if (!v.isNull() && v.toString() == buscado.toString()) {
            irA(i);
            return actual_ == i;
        }
    }
    return false;
}

// Out-of-range indices give a null variant. On the current row while editing or inserting, the
// value comes from the buffer, so unposted changes show wherever the rows are read.
QVariant ConjuntoDatos::valor(int fila, int campo) const
{
    if (fila < 0 || fila >= numFilas() || campo < 0 || campo >= campos_.size())
        return {};
    if (fila == actual_ && estado_ != Estado::Navegando)
        return buffer_.value(campo);
    return filas_[static_cast<size_t>(fila)][campo];
}

QVariant ConjuntoDatos::valor(const QString& campo) const
{
    // An unknown field or no current row fails the range check above and gives a null variant.
    return valor(actual_, indiceCampo(campo));
}

QVariantMap ConjuntoDatos::fila(int f) const
{
    QVariantMap m;
    for (int i = 0; i < campos_.size(); ++i)
        m.insert(campos_[i], valor(f, i));
    return m;
}

QVariantMap ConjuntoDatos::filaActualValores() const
{
    return fila(actual_);
}

// Raises when closed, and when read-only or without a table, since editable() needs both.
void ConjuntoDatos::comprobarEditable() const
{
    if (!activo())
        throw ErrorBaseDatos(QStringLiteral("El conjunto de datos %1 está cerrado").arg(nombre_));
    if (!editable())
        throw ErrorBaseDatos(QStringLiteral("No se puede modificar un conjunto de datos de solo lectura: %1").arg(nombre_));
}

// With no current row (an empty data set) an edit becomes an insert. The buffer starts as a copy
// of the stored row, and modificados_ is emptied so guardar writes only what changes from here on.
void ConjuntoDatos::editar()
{
    comprobarEditable();
    if (estado_ != Estado::Navegando)
        return;
    if (actual_ < 0) {
        insertar();
        return;
    }
    buffer_ = filas_[static_cast<size_t>(actual_)];
    modificados_.clear();
    cambiarEstado(Estado::Editando);
}

// An unknown field raises before any state changes. From Navegando an edit is started first, which
// may itself raise or turn into an insert. The value is converted as on reading, and the cell is
// marked for guardar.
void ConjuntoDatos::establecerValor(const QString& campo, const QVariant& v)
{
    const int c = indiceCampo(campo);
    if (c < 0)
        throw ErrorBaseDatos(QStringLiteral("Campo desconocido en %1: %2").arg(nombre_, campo));
    if (estado_ == Estado::Navegando)
        editar();
    buffer_[c] = convertir(campo, v);
    modificados_.insert(c);
    Q_EMIT filaCambiada(actual_);
}

// Posts a pending edit, then appends a row of nulls, one per field, and stands on it. The row sits
// in filas_ before it is saved, so cancelar has to remove it. despuesInsertar runs last, once the
// buffer is ready to take values.
void ConjuntoDatos::insertar()
{
    comprobarEditable();
    if (estado_ != Estado::Navegando)
        guardar();
    QVariantList vacia;
    for (int i = 0; i < campos_.size(); ++i)
        vacia << QVariant();
    filas_.push_back(vacia);
    actual_ = numFilas() - 1;
    buffer_ = vacia;
    modificados_.clear();
    cambiarEstado(Estado::Insertando);
    Q_EMIT filaInsertada(actual_);
    Q_EMIT actualCambiado(actual_);
    if (despuesInsertar)
        despuesInsertar(*this);
}

// Reads the saved row back by key, taking values by name in campos_ order, so a query's field that
// the table lacks gives an invalid variant. An empty list means no row has that key.
QVariantList ConjuntoDatos::releer(const QVariant& clave) const
{
    QSqlQuery q = md->consultar(QStringLiteral("select * from %1 where %2 = ?").arg(tabla_, campoClave_), {clave});
    if (!q.next())
        return {};
    const QSqlRecord r = q.record();
    QVariantList fila;
    for (const QString& campo : campos_)
        fila << convertir(campo, r.value(campo));
    return fila;
}

// Does nothing while navigating or closed. antesGuardar may raise, which leaves the buffer and
// state as they were. Only the marked cells are written.
void ConjuntoDatos::guardar()
{
    if (estado_ == Estado::Navegando || estado_ == Estado::Cerrado)
        return;
    if (antesGuardar)
        antesGuardar(*this);
    QVariantMap valores;
    const Tabla* t = Esquema::tabla(tabla_);
    // A FechaHora cell that is still text after convertir is blank or unreadable: a blank one
    // becomes null, and anything else raises ErrorConversion before any write, keeping the record
    // in the buffer.
    for (int c : std::as_const(modificados_)) {
        const QVariant& v = buffer_[c];
        const Columna* col = t ? t->columna(campos_[c]) : nullptr;
        // A date that could not be read stays in the buffer for the user to mend.
        if (col && col->tipo == TipoColumna::FechaHora && !v.isNull() && v.metaType().id() != QMetaType::QDateTime) {
            if (v.toString().trimmed().isEmpty()) {
                buffer_[c] = QVariant();
            } else {
                throw ErrorConversion(QStringLiteral("'%1' no es una fecha válida").arg(v.toString()));
            }
        }
        valores.insert(campos_[c], buffer_[c]);
    }
    QVariant clave;
    if (estado_ == Estado::Insertando) {
        if (!valores.contains(campoClave_))
            valores.remove(campoClave_);
        // The id md->insertar returns is taken as the key unless a key value was typed into the
        // buffer.
        const qint64 generada = md->insertar(tabla_, valores);
        clave = valores.contains(campoClave_) ? valores.value(campoClave_) : QVariant(generada);
    } else {
        // The key comes from the stored row, not the buffer, so the update finds the row by the
        // key it had when read.
        clave = filas_[static_cast<size_t>(actual_)][indiceCampo(campoClave_)];
        // An edit that changed nothing writes nothing, but the row is still read back below.
        if (!valores.isEmpty()) {
            const QVariantMap recortados = Tmd::recortarFila(tabla_, valores);
            QStringList asignaciones;
            QVariantList parametros;
            for (auto it = recortados.cbegin(); it != recortados.cend(); ++it) {
                asignaciones << it.key() + QStringLiteral(" = ?");
                parametros << it.value();
            }
            // The key goes last, matching the one placeholder of the where clause after the
            // assignments.
            parametros << clave;
            md->ejecutar(QStringLiteral("update %1 set %2 where %3 = ?").arg(tabla_, asignaciones.join(QStringLiteral(", ")), campoClave_),
                parametros);
        }
    }
    // The row shows what the database holds now, not what was typed.
    QVariantList guardada = releer(clave);
    // When the row cannot be read back, the buffer is kept with the key put in its key field, so
    // an inserted row still shows its generated id.
    if (guardada.isEmpty()) {
        guardada = buffer_;
        guardada[indiceCampo(campoClave_)] = clave;
    }
    filas_[static_cast<size_t>(actual_)] = guardada;
    buffer_.clear();
    modificados_.clear();
    cambiarEstado(Estado::Navegando);
    Q_EMIT filaCambiada(actual_);
    if (despuesGuardar)
        despuesGuardar(*this);
}

// In Editando only the buffer goes. In Insertando the unsaved row is removed and the same position
// kept, or the new last row, e.g. 6 rows while inserting at row 5 leave row 4 current; with no
// rows left it becomes -1. Other states do nothing.
void ConjuntoDatos::cancelar()
{
    if (estado_ == Estado::Editando) {
        buffer_.clear();
        modificados_.clear();
        cambiarEstado(Estado::Navegando);
        Q_EMIT filaCambiada(actual_);
    } else if (estado_ == Estado::Insertando) {
        const int fila = actual_;
        filas_.erase(filas_.begin() + fila);
        buffer_.clear();
        modificados_.clear();
        actual_ = std::min(fila, numFilas() - 1);
        cambiarEstado(Estado::Navegando);
        Q_EMIT filaEliminada(fila);
        Q_EMIT actualCambiado(actual_);
    }
}

// During an insert this only cancels, since the row is not in the database yet. Otherwise it
// deletes by the stored key; if that raises, the rows stay as they were. A pending edit of the row
// is dropped, not saved.
void ConjuntoDatos::eliminar()
{
    comprobarEditable();
    if (estado_ == Estado::Insertando) {
        cancelar();
        return;
    }
    if (actual_ < 0)
        return;
    const QVariant clave = filas_[static_cast<size_t>(actual_)][indiceCampo(campoClave_)];
    md->ejecutar(QStringLiteral("delete from %1 where %2 = ?").arg(tabla_, campoClave_), {clave});
    const int fila = actual_;
    filas_.erase(filas_.begin() + fila);
    buffer_.clear();
    modificados_.clear();
    actual_ = std::min(fila, numFilas() - 1);
    cambiarEstado(Estado::Navegando);
    Q_EMIT filaEliminada(fila);
    Q_EMIT actualCambiado(actual_);
}

// Grid edits are posted at once: move, set, save. If saving raises, the change is cancelled before
// the error goes on, so the row never keeps a value the database refused. A field number out of
// range yields an empty name, which establecerValor rejects.
void ConjuntoDatos::escribir(int fila, int campo, const QVariant& v)
{
    irA(fila);
    establecerValor(campos_.value(campo), v);
    try {
        guardar();
    } catch (...) {
        cancelar();
        throw;
    }
}

void ConjuntoDatos::eliminarFila(int fila)
{
    irA(fila);
    eliminar();
}

// The new row stays in Insertando until it is saved or the grid moves away.
void ConjuntoDatos::insertarFila()
{
    insertar();
}
