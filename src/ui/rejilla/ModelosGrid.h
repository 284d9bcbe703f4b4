#pragma once
// @short The models behind DataGrid: the rows, the column filters with sorting, the grouping and the footer sums.

#include "db/Esquema.h"

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class OrigenFilas;
class QSqlQuery;
class QSqlRecord;

enum class TipoSumario { Ninguno, Cuenta, Suma };

// One column of a grid: where its values come from and how they are shown.
struct ColumnaGrid {
    QString nombre; // the column's own name (e.g. "tablaEmailRecibidosSpam")
    QString campo;  // the field of the data set
    QString titulo; // empty: taken from the schema, or the field name
    TipoColumna tipo = TipoColumna::Texto;
    bool visible = true;
    int ancho = 0; // pixels; 0 lets the grid choose
    bool casilla = true; // a yes/no column as a check box; false shows its letter
    TipoSumario sumario = TipoSumario::Ninguno;
    bool formatoMiles = false; // footer shown as ",0;-,0"
    bool elastica = false; // takes the width the other columns leave, growing with the window
    // How a text is shown (and searched), when not as it is stored.
    std::function<QString(const QString&)> presentar;
};

// Whole number with thousands separators and a leading minus: the ",0;-,0" format.
QString formatoMiles(double valor, const QLocale& locale = QLocale());

// Rows of a data set: its own copy, read-only, or the rows of a data set it is bound to,
// edited through it. A password column never enters the model, so no grid can show it.
class ModeloTablaDatos : public QAbstractTableModel {
    Q_OBJECT
public:
    // The raw value of a cell (dates as QDateTime, numbers as numbers): sorting, keys, sums.
    static constexpr int RolValor = Qt::UserRole + 1;

    explicit ModeloTablaDatos(QObject* parent = nullptr);

    // The schema table that gives kinds and titles (optional).
    void establecerTabla(const QString& tabla);
    // Fixed columns in display order; without them every field of the data set is a column.
    void establecerColumnas(const QList<ColumnaGrid>& columnas);
    const QList<ColumnaGrid>& columnas() const { return columnas_; }
    // Index of the column showing that field (case-insensitive), -1 when none.
    int columnaDe(const QString& campo) const;

    // Replaces every row with those of the query (read to its end).
    void cargar(QSqlQuery& consulta);
    void vaciar();
    // Appends one row; fields missing from it stay empty.
    void agregarFila(const QVariantMap& fila);
    void agregarFila(const QSqlRecord& fila);

    // Shows the rows of a data set instead of its own; nullptr goes back to its own (empty).
    void enlazar(OrigenFilas* origen);
    OrigenFilas* origen() const { return origen_; }
    // The data set's field behind a column, -1 when none.
    int campoOrigen(int columna) const { return camposOrigen_.value(columna, -1); }
    // Cell editing through the bound data set.
    void establecerEdicion(bool edicion) { edicion_ = edicion; }
    bool edicion() const { return edicion_; }

    QVariant valor(int fila, int columna) const;
    QVariantMap fila(int fila) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The text a cell shows (also what filters and search match).
    static QString textoCelda(const QVariant& valor, TipoColumna tipo);

private:
    void columnasDesdeRegistro(const QSqlRecord& r);
    QVariant convertir(const QVariant& v, TipoColumna tipo) const;
    std::vector<QVariant> filaDesde(const std::function<QVariant(const QString&)>& leer) const;

    void mapearOrigen();

    QString tabla_;
    QList<ColumnaGrid> columnas_;
    bool columnasFijas_ = false;
    std::vector<std::vector<QVariant>> filas_;
    OrigenFilas* origen_ = nullptr;
    QList<int> camposOrigen_; // field of the data set behind each column, -1 none
    int filasOrigen_ = 0;
    QList<bool> editables_; // by column: a field of the data set that is not a generated key
    QList<QMetaObject::Connection> conexionesOrigen_;
    bool edicion_ = false;
};

// Column filters (case-insensitive, "contains") and sorting by the raw values.
class FiltroColumnas : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit FiltroColumnas(QObject* parent = nullptr);

    void establecerFiltro(int columna, const QString& texto);
    QString filtro(int columna) const;
    void limpiarFiltros();
    // The rows' own source filters and sorts them (a large table): this model lets every
    // row through, and the filter texts go to that source.
    bool enOrigen() const;
    // The rows whose source is asked, when they are not (or no longer) this model's source.
    void establecerDatos(ModeloTablaDatos* datos) { datos_ = datos; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Filters off: every row passes and the filter texts are cleared.
    void establecerActivo(bool activo);
    bool activo() const { return activo_; }

protected:
    bool filterAcceptsRow(int fila, const QModelIndex& padre) const override;
    bool lessThan(const QModelIndex& a, const QModelIndex& b) const override;

private:
    QMap<int, QString> filtros_;
    bool activo_ = true;
    ModeloTablaDatos* datos_ = nullptr;
};

// Orders two raw cell values: empty first, then numbers, dates or texts without regard to case.
bool valorMenor(const QVariant& a, const QVariant& b);

// Groups the rows of a (filtered, sorted) model into a tree by one or more columns.
// Group rows carry "Title : value (n)" in the first visible column; leaves are the source rows.
class ModeloAgrupado : public QAbstractItemModel {
    Q_OBJECT
public:
    // A group line's caption, in every column; nothing for a message row.
    static constexpr int RolGrupo = Qt::UserRole + 2;

    explicit ModeloAgrupado(QObject* parent = nullptr);
    ~ModeloAgrupado() override;

    void establecerFuente(QAbstractItemModel* fuente);
    QAbstractItemModel* fuente() const { return fuente_; }
    void establecerAgrupacion(const QList<int>& columnas);
    const QList<int>& agrupacion() const { return agrupacion_; }
    // The column that shows the group rows' text.
    void establecerColumnaTexto(int columna);

    bool esGrupo(const QModelIndex& index) const;
    // Row of the source behind a leaf; -1 for a group row.
    int filaFuente(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
    void reconstruido();

private:
    struct Nodo;
    void reconstruir();
    void agrupar(Nodo& padre, const std::vector<int>& filas, int nivel);
    const Nodo* nodo(const QModelIndex& index) const;

    QAbstractItemModel* fuente_ = nullptr;
    QList<int> agrupacion_;
    int columnaTexto_ = 0;
    std::unique_ptr<Nodo> raiz_;
    QList<QMetaObject::Connection> conexiones_;
};

// The footer figure of one column over every row of a model: count of rows or sum of values.
QString textoSumario(const QAbstractItemModel& filas, int columna, TipoSumario tipo, bool formatoMiles);
// The same text for a sum or a count already known.
QString textoSumario(double valor, TipoSumario tipo, bool formatoMiles);
// The sum of one column over the rows first..last of a model.
double sumaColumna(const QAbstractItemModel& filas, int columna, int primera, int ultima);
