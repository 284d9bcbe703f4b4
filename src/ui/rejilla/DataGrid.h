#pragma once
// @short The data grid: column filters, grouping panel, summary footer, sort by header, search by typing,
// row indicator, and editing, deleting and inserting rows through a bound data set.

#include "ui/rejilla/CabeceraFiltros.h"
#include "ui/rejilla/ModelosGrid.h"
#include "ui/rejilla/VistaDatos.h"

#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class OrigenFilas;

class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    // The schema table that gives kinds and titles.
    void establecerTabla(const QString& tabla);
    // Fixed columns, in display order; hidden ones can be shown from the header's menu.
    void establecerColumnas(const QList<ColumnaGrid>& columnas);
    void establecerColumnaClave(const QString& campo) { campoClave_ = campo; }
    void establecerOrdenInicial(const QString& campo, Qt::SortOrder orden = Qt::AscendingOrder);

    // Replaces the rows with those of the query; every record is loaded at once.
    void cargar(QSqlQuery& consulta);
    void vaciar();
    // Appends one row without re-reading the data set.
    void agregarFila(const QVariantMap& fila);
    // While held, the footer's texts and the laying out of the rows wait (both walk
    // what is there for every row a check appends); letting go does them at once.
    void retener(bool retener);

    // The three switches of the grid.
    bool filtrosVisibles() const;
    void establecerFiltrosVisibles(bool visibles);
    bool panelAgrupacionVisible() const;
    void establecerPanelAgrupacionVisible(bool visible);
    bool sumarioVisible() const;
    void establecerSumarioVisible(bool visible);

    // Groups by these fields, outermost first; an empty list ungroups.
    void agruparPor(const QStringList& campos);
    QStringList agrupacion() const;
    // Filters by that text at once (typing in a box of a table filtered by its database
    // waits for a pause first).
    void establecerFiltro(const QString& campo, const QString& texto);
    // A filter typed and not applied yet, or rows on their way from the database.
    bool buscando() const;

    // Rows passing the filters.
    int filasVisibles() const;
    // The footer figure of a field (empty when it has no summary; "buscando..." while counted).
    QString sumario(const QString& campo) const;
    // The field's column: its definition, whether it is hidden, its title.
    const ColumnaGrid* columna(const QString& nombreColumna) const;
    bool columnaOculta(const QString& campo) const;
    void mostrarColumna(const QString& campo, bool visible);

    // The current row and the selected rows (values by field), in display order.
    QVariantMap filaActual() const;
    QList<QVariantMap> filasSeleccionadas() const;
    QVariant claveActual() const;
    QVariantList clavesSeleccionadas() const;
    // Makes the row with this key current, the selection kept; false when no shown row has it.
    bool irAClave(const QVariant& clave);
    // Makes the next shown row current, the selection kept; on the last row nothing moves.
    void avanzarFila();

    void establecerMenuContextual(QMenu* menu);

    // Shows the rows of a data set, following and moving its current row; nullptr
    // goes back to rows of the grid's own. A large data set filters and sorts itself
    // and cannot be grouped.
    void enlazar(OrigenFilas* origen);
    OrigenFilas* origen() const;
    // Cells edited through the data set (typing starts the editor).
    void establecerEdicion(bool edicion);
    bool edicion() const;
    // Deletes the current row after the grid's confirmation; false when nothing was deleted.
    bool eliminarFilaActual();
    // Appends a new row to the data set, when it allows that.
    void insertarFila();
    // Makes a row of the data set current (for tests and the data set's own moves).
    void irAFilaOrigen(int fila);
    // The grid's confirmation before deleting.
    static QString preguntaEliminar() { return QStringLiteral("¿Eliminar el registro?"); }

    VistaDatos* vista() const { return vista_; }
    CabeceraFiltros* cabecera() const { return cabecera_; }
    ModeloTablaDatos* modelo() const { return modelo_; }
    FiltroColumnas* filtro() const { return filtro_; }
    ModeloAgrupado* agrupado() const { return agrupado_; }

Q_SIGNALS:
    // Double-click or Enter on a row.
    void filaActivada();


protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void conectarSeleccion();
    void filtroEscrito(int columna, const QString& texto);
    void aplicarFiltrosPendientes();
    void seguirOrigen(int fila);
    void aplicarColumnas();
    void aplicarAnchos();
    void aplicarColumnasElasticas();
    void cambiarModeloVista();
    void actualizarSumario();
    // Rows appended while a check runs add to the sums instead of summing every row again.
    void sumarioFilasInsertadas(const QModelIndex& padre, int primera, int ultima);
    void mostrarSumario();
    void actualizarPanelAgrupacion();
    void tramosAgrupados();
    void colocarColumnaArbol();
    void menuCabecera(const QPoint& pos);
    int filaDeIndice(const QModelIndex& i) const; // row of filas(), -1 for a group
    // The rows the view shows ungrouped: those of the filter, or the data set's own when
    // its database filters and sorts them; and a row of them as a row of modelo_.
    QAbstractItemModel* filas() const;
    int filaModelo(int fila) const;
    // The shown data rows (groups left out), in display order.
    QModelIndexList indicesFilas() const;
    void hacerActual(const QModelIndex& i);
    int primeraColumnaVisible() const;

    ModeloTablaDatos* modelo_;
    FiltroColumnas* filtro_;
    ModeloAgrupado* agrupado_;
    QWidget* panelAgrupacion_;
    QHBoxLayout* gruposLayout_;
    QLabel* lAgrupacionVacia_;
    QComboBox* cbAgrupar_;
    VistaDatos* vista_;
    CabeceraFiltros* cabecera_;
    QWidget* panelSumario_;
    QHBoxLayout* sumarioLayout_;
    QMap<int, QLabel*> etiquetasSumario_;
    QLabel* lBuscando_;
    QHash<int, double> sumas_; // by column, for the footer's sums
    QTimer temporizadorFiltro_;
    QMap<int, QString> filtrosPendientes_; // by column, typed and waiting for the pause
    bool sumarioRetenido_ = false;
    bool sumarioPendiente_ = false;
    QList<int> agrupacion_;
    QString campoClave_;
    int columnaOrden_ = -1;
    int columnaArbol_ = -1;
    int extraArbol_ = 0;
    Qt::SortOrder orden_ = Qt::AscendingOrder;
    QMenu* menuContextual_ = nullptr;
    bool sincronizando_ = false;
    bool enOrigen_ = false;
    QList<QMetaObject::Connection> conexionesOrigen_;
};
