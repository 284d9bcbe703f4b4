/*
 * A grid widget that shows the rows of ModeloTablaDatos in a tree view, with filter boxes in its
 * header, optional grouping and a summary bar. Rows flow from modelo_ through filtro_ and, when
 * grouped, through agrupado_ to vista_. When bound to a source that filters in its database
 * (enOrigen_), filtro_ is detached, the view shows modelo_ directly, grouping is withdrawn and no
 * sums are computed. Filter text reaches filtro_ at once, or for such a source after a pause
 * timer. The current row follows the bound OrigenFilas both ways; sincronizando_ stops the view
 * from echoing back a move it received.
 */
#include "ui/rejilla/DataGrid.h"

#include "ui/rejilla/DelegadoCeldas.h"
#include "ui/rejilla/IndicadorFilas.h"

#include "core/Dialogos.h"
#include "core/Errores.h"
#include "db/OrigenFilas.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QSqlQuery>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Typing in a filter box of a table filtered by its database waits for this pause, so
// that the database is asked once for a word typed rather than once for every key.
constexpr int pausaFiltro = 300;

// Default widths in pixels by column type, used when a column sets no width of its own; any other
// value falls back to 100.
int anchoPorTipo(TipoColumna t)
{
    switch (t) {
    case TipoColumna::FechaHora:
        return 130;
    case TipoColumna::Marca:
        return 60;
    case TipoColumna::Entero64:
    case TipoColumna::Real:
        return 70;
    case TipoColumna::TextoLargo:
        return 100;
    case TipoColumna::Texto:
        return 150;
    }
    return 100;
}

} // namespace

// ---------------------------------------------------------------------------
// DataGrid

DataGrid::DataGrid(QWidget* parent)
    : QWidget(parent)
    , modelo_(new ModeloTablaDatos(this))
    , filtro_(new FiltroColumnas(this))
    , agrupado_(new ModeloAgrupado(this))
    , panelAgrupacion_(new QFrame(this))
    , gruposLayout_(new QHBoxLayout)
    , lAgrupacionVacia_(new QLabel(
          QStringLiteral("Elija una columna en la lista o con el botón derecho sobre su título para agrupar por ella"),
          panelAgrupacion_))
    , cbAgrupar_(new QComboBox(panelAgrupacion_))
    , vista_(new VistaDatos(this))
    , cabecera_(new CabeceraFiltros(vista_))
    , panelSumario_(new QFrame(this))
    , sumarioLayout_(new QHBoxLayout(panelSumario_))
    , lBuscando_(new QLabel(QStringLiteral("Buscando..."), panelSumario_))
{
    // filtro_ gets modelo_ both as its proxy source and through establecerDatos.
    filtro_->setSourceModel(modelo_);
    filtro_->establecerDatos(modelo_);

    panelAgrupacion_->setObjectName(QStringLiteral("panelAgrupacion"));
    static_cast<QFrame*>(panelAgrupacion_)->setFrameShape(QFrame::StyledPanel);
    panelAgrupacion_->setAutoFillBackground(true);
    panelAgrupacion_->setBackgroundRole(QPalette::Midlight);
    auto* filaGrupos = new QHBoxLayout(panelAgrupacion_);
    filaGrupos->setContentsMargins(6, 4, 6, 4);
    auto* lAgrupar = new QLabel(QStringLiteral("Agrupar por:"), panelAgrupacion_);
    filaGrupos->addWidget(lAgrupar);
    filaGrupos->addLayout(gruposLayout_);
    lAgrupacionVacia_->setObjectName(QStringLiteral("lAgrupacionVacia"));
    lAgrupacionVacia_->setForegroundRole(QPalette::PlaceholderText);
    lAgrupacionVacia_->setMinimumWidth(1);
    filaGrupos->addWidget(lAgrupacionVacia_);
    filaGrupos->addStretch(1);
    cbAgrupar_->setObjectName(QStringLiteral("cbAgrupar"));
    cbAgrupar_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filaGrupos->addWidget(cbAgrupar_);
    // Item data is the column index (-1 for the prompt). The combo is put back on its prompt at
    // once, and the chosen column is added at the end of the grouping unless it is already in it;
    // e.g. grouped by [2], choosing column 5 groups by [2, 5].
    connect(cbAgrupar_, &QComboBox::activated, this, [this](int i) {
        const int columna = cbAgrupar_->itemData(i).toInt();
        cbAgrupar_->setCurrentIndex(0);
        if (i > 0 && !agrupacion_.contains(columna)) {
            QStringList campos = agrupacion();
            campos << modelo_->columnas()[columna].campo;
            agruparPor(campos);
        }
    });
    panelAgrupacion_->hide();

    vista_->setObjectName(QStringLiteral("vista"));
    // The custom header must be installed before the model, so the model's sections go to it.
    vista_->setHeader(cabecera_);
    cabecera_->setObjectName(QStringLiteral("cabecera"));
    cabecera_->setSectionsMovable(true);
    cabecera_->setStretchLastSection(false);
    cabecera_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cabecera_, &QWidget::customContextMenuRequested, this, &DataGrid::menuCabecera);
    connect(cabecera_, &CabeceraFiltros::filtroCambiado, this, &DataGrid::filtroEscrito);
    connect(cabecera_, &CabeceraFiltros::filtroConfirmado, this, &DataGrid::aplicarFiltrosPendientes);
    // Single-shot: every keystroke restarts the pause, and the filters apply once typing stops.
    temporizadorFiltro_.setSingleShot(true);
    temporizadorFiltro_.setInterval(pausaFiltro);
    connect(&temporizadorFiltro_, &QTimer::timeout, this, &DataGrid::aplicarFiltrosPendientes);
    vista_->setRootIsDecorated(false);
    vista_->setIndentation(14);
    vista_->setUniformRowHeights(true);
    vista_->setAlternatingRowColors(true);
    vista_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vista_->setSelectionBehavior(QAbstractItemView::SelectRows);
    vista_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vista_->setAllColumnsShowFocus(true);
    vista_->setSortingEnabled(true);
    vista_->setItemDelegate(new DelegadoCeldas(vista_));
    vista_->setModel(filtro_);
    vista_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vista_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (menuContextual_)
            menuContextual_->popup(vista_->viewport()->mapToGlobal(p));
    });
    // The indicator asks for the source through a lambda, so it follows whatever source is bound
    // later.
    vista_->establecerIndicador(new IndicadorFilas(vista_, [this] { return origen(); }), 12);
    // The grid filters the view's keys for Enter, Delete and Insert.
    vista_->installEventFilter(this);
    // Group lines and editable cells do not activate the row, so a double click that starts an
    // edit does not also emit filaActivada.
    connect(vista_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (filaDeIndice(i) >= 0 && !(i.flags() & Qt::ItemIsEditable))
            Q_EMIT filaActivada();
    });
    connect(vista_->verticalScrollBar(), &QScrollBar::valueChanged, vista_->indicador(), qOverload<>(&QWidget::update));
    // setModel replaces the selection model, so this connection is made again after each model
    // change in cambiarModeloVista.
    conectarSeleccion();
    // The header moves its sections only after the scroll bar has moved.
    connect(vista_->horizontalScrollBar(), &QScrollBar::valueChanged, cabecera_, &CabeceraFiltros::colocarEditores,
        Qt::QueuedConnection);

    panelSumario_->setObjectName(QStringLiteral("sumario"));
    static_cast<QFrame*>(panelSumario_)->setFrameShape(QFrame::StyledPanel);
    sumarioLayout_->setContentsMargins(6, 2, 6, 2);
    sumarioLayout_->setSpacing(24);
    lBuscando_->setObjectName(QStringLiteral("lBuscando"));
    lBuscando_->setForegroundRole(QPalette::PlaceholderText);
    lBuscando_->hide();
    sumarioLayout_->addWidget(lBuscando_);
    sumarioLayout_->addStretch(1);

    auto* capas = new QVBoxLayout(this);
    capas->setContentsMargins(0, 0, 0, 0);
    capas->setSpacing(0);
    capas->addWidget(panelAgrupacion_);
    capas->addWidget(vista_, 1);
    capas->addWidget(panelSumario_);

    // Both models are connected for good; each handler checks at signal time that its model is the
    // one feeding the view, so after enlazar switches source the other model's signals are
    // ignored.
    for (QAbstractItemModel* m : {static_cast<QAbstractItemModel*>(modelo_), static_cast<QAbstractItemModel*>(filtro_)}) {
        // Only the rows the view shows count.
        const auto todas = [this, m] {
            if (m == filas())
                actualizarSumario();
        };
        connect(m, &QAbstractItemModel::modelReset, this, todas);
        connect(m, &QAbstractItemModel::layoutChanged, this, todas);
        connect(m, &QAbstractItemModel::rowsRemoved, this, todas);
        // Inserted rows update the sums by adding only the new rows, not by adding the whole
        // column again.
        connect(m, &QAbstractItemModel::rowsInserted, this, [this, m](const QModelIndex& padre, int primera, int ultima) {
            if (m == filas())
                sumarioFilasInsertadas(padre, primera, ultima);
        });
    }
    // Every rebuild of the grouped model expands all its groups again.
    connect(agrupado_, &ModeloAgrupado::reconstruido, this, &DataGrid::tramosAgrupados);
    actualizarPanelAgrupacion();
}

void DataGrid::establecerTabla(const QString& tabla)
{
    modelo_->establecerTabla(tabla);
}

void DataGrid::establecerColumnas(const QList<ColumnaGrid>& columnas)
{
    // Column indices change with the new columns, so the grouping and the tree column's extra
    // width are dropped before the model changes.
    agrupacion_.clear();
    columnaArbol_ = -1;
    extraArbol_ = 0;
    modelo_->establecerColumnas(columnas);
    cambiarModeloVista();
    aplicarColumnas();
}

void DataGrid::establecerOrdenInicial(const QString& campo, Qt::SortOrder orden)
{
    // The chosen sort is kept so aplicarColumnas can sort again after the columns are rebuilt.
    columnaOrden_ = modelo_->columnaDe(campo);
    orden_ = orden;
    vista_->sortByColumn(columnaOrden_, orden_);
}

void DataGrid::aplicarColumnas()
{
    const auto& cols = modelo_->columnas();
    columnaArbol_ = -1;
    extraArbol_ = 0;
    aplicarAnchos();
    cabecera_->reconstruirEditores();

    // Old labels are deleted and one is made per column with a summary, keyed by column index;
    // each goes in before the final stretch.
    qDeleteAll(etiquetasSumario_);
    etiquetasSumario_.clear();
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].sumario == TipoSumario::Ninguno)
            continue;
        auto* l = new QLabel(panelSumario_);
        l->setObjectName(QStringLiteral("sumario_") + cols[i].campo);
        sumarioLayout_->insertWidget(sumarioLayout_->count() - 1, l);
        etiquetasSumario_.insert(i, l);
    }
    actualizarSumario();

    cbAgrupar_->clear();
    // The prompt item carries -1 and each column's item carries its index, as the activated
    // handler expects.
    cbAgrupar_->addItem(QStringLiteral("Agrupar por la columna..."), -1);
    for (int i = 0; i < cols.size(); ++i)
        cbAgrupar_->addItem(cols[i].titulo, i);
    vista_->sortByColumn(columnaOrden_, orden_);
    colocarColumnaArbol();
}

void DataGrid::cargar(QSqlQuery& consulta)
{
    // Columns are laid out again on the first load, when the model had no columns, or when the
    // header's section count no longer matches.
    const bool columnasNuevas = modelo_->columnas().isEmpty();
    modelo_->cargar(consulta);
    if (columnasNuevas || cabecera_->count() != static_cast<int>(modelo_->columnas().size()))
        aplicarColumnas();
}

void DataGrid::vaciar()
{
    modelo_->vaciar();
}

void DataGrid::agregarFila(const QVariantMap& fila)
{
    modelo_->agregarFila(fila);
}

bool DataGrid::filtrosVisibles() const
{
    return cabecera_->filtrosVisibles();
}

void DataGrid::establecerFiltrosVisibles(bool visibles)
{
    // Pending typed filters are dropped, not applied, when the row is shown or hidden.
    temporizadorFiltro_.stop();
    filtrosPendientes_.clear();
    filtro_->establecerActivo(visibles);
    cabecera_->establecerFiltrosVisibles(visibles);
    vista_->actualizarGeometria();
}

bool DataGrid::panelAgrupacionVisible() const
{
    return !panelAgrupacion_->isHidden();
}

void DataGrid::establecerPanelAgrupacionVisible(bool visible)
{
    panelAgrupacion_->setVisible(visible);
}

bool DataGrid::sumarioVisible() const
{
    return !panelSumario_->isHidden();
}

void DataGrid::establecerSumarioVisible(bool visible)
{
    panelSumario_->setVisible(visible);
}

void DataGrid::agruparPor(const QStringList& campos)
{
    // Fields are turned into columns in order, skipping unknown fields and repeats: ["A", "X",
    // "A"] with X unknown gives [column of A]. An unchanged list returns before the view is
    // rebuilt.
    QList<int> columnas;
    for (const QString& c : campos) {
        const int i = modelo_->columnaDe(c);
        if (i >= 0 && !columnas.contains(i))
            columnas << i;
    }
    if (columnas == agrupacion_)
        return;
    agrupacion_ = columnas;
    cambiarModeloVista();
    actualizarPanelAgrupacion();
}

QStringList DataGrid::agrupacion() const
{
    QStringList campos;
    for (int i : agrupacion_)
        campos << modelo_->columnas()[i].campo;
    return campos;
}

void DataGrid::establecerFiltro(const QString& campo, const QString& texto)
{
    // An unknown field gives column -1 and no box. Setting the text goes through filtroCambiado,
    // so for a database-filtered source the filter is queued, and the call below applies it
    // without waiting for the timer.
    if (QLineEdit* e = cabecera_->editor(modelo_->columnaDe(campo)))
        e->setText(texto);
    // Set by the program, not typed: at once.
    aplicarFiltrosPendientes();
}

void DataGrid::filtroEscrito(int columna, const QString& texto)
{
    // Without database filtering the proxy filters in memory at once.
    if (!enOrigen_) {
        filtro_->establecerFiltro(columna, texto);
        return;
    }
    // A later keystroke in the same column replaces the earlier text, so only the last text per
    // column is applied.
    filtrosPendientes_.insert(columna, texto);
    temporizadorFiltro_.start();
}

void DataGrid::aplicarFiltrosPendientes()
{
    temporizadorFiltro_.stop();
    // The map is taken and emptied before applying, so it starts empty for the next round of
    // typing.
    const QMap<int, QString> pendientes = std::exchange(filtrosPendientes_, {});
    for (auto it = pendientes.cbegin(); it != pendientes.cend(); ++it)
        filtro_->establecerFiltro(it.key(), it.value());
}

int DataGrid::filasVisibles() const
{
    return filas()->rowCount();
}

QAbstractItemModel* DataGrid::filas() const
{
    // The model the view shows when not grouped: modelo_ itself for a database-filtered source,
    // otherwise the proxy.
    return enOrigen_ ? static_cast<QAbstractItemModel*>(modelo_) : filtro_;
}

int DataGrid::filaModelo(int fila) const
{
    // Turns a row of filas() into a row of modelo_; with database filtering the two are the same.
    return enOrigen_ ? fila : filtro_->mapToSource(filtro_->index(fila, 0)).row();
}

QString DataGrid::sumario(const QString& campo) const
{
    const int i = modelo_->columnaDe(campo);
    if (i < 0)
        return {};
    const ColumnaGrid& c = modelo_->columnas()[i];
    // A count still being worked out by the source shows "buscando...", and a sum is left blank
    // for a database-filtered source, whose rows are not all read.
    if (c.sumario == TipoSumario::Cuenta && origen() && origen()->cuentaPendiente())
        return QStringLiteral("buscando...");
    if (c.sumario == TipoSumario::Suma && enOrigen_)
        return {};
    return textoSumario(*filas(), i, c.sumario, c.formatoMiles);
}

bool DataGrid::buscando() const
{
    const OrigenFilas* o = origen();
    // The grid counts as searching while the source reads or while a typed filter waits for its
    // pause.
    return (o && o->leyendo()) || temporizadorFiltro_.isActive();
}

const ColumnaGrid* DataGrid::columna(const QString& nombreColumna) const
{
    for (const ColumnaGrid& c : modelo_->columnas())
        if (c.nombre == nombreColumna)
            return &c;
    return nullptr;
}

bool DataGrid::columnaOculta(const QString& campo) const
{
    const int i = modelo_->columnaDe(campo);
    // A field the model does not know counts as hidden.
    return i < 0 || vista_->isColumnHidden(i);
}

void DataGrid::mostrarColumna(const QString& campo, bool visible)
{
    const int i = modelo_->columnaDe(campo);
    if (i < 0)
        return;
    vista_->setColumnHidden(i, !visible);
    cabecera_->colocarEditores();
    colocarColumnaArbol();
}

int DataGrid::primeraColumnaVisible() const
{
    // The header is walked in visual order and the first shown column's logical index is returned;
    // if every column is hidden, 0.
    for (int v = 0; v < cabecera_->count(); ++v) {
        const int l = cabecera_->logicalIndex(v);
        if (!cabecera_->isSectionHidden(l))
            return l;
    }
    return 0;
}

void DataGrid::aplicarAnchos()
{
    const auto& cols = modelo_->columnas();
    for (int i = 0; i < cols.size(); ++i) {
        vista_->setColumnHidden(i, !cols[i].visible);
        // A column's own width wins; a date-time column with no width gets at least the width of a
        // sample date and time plus 16 pixels, whichever is larger.
        int ancho = cols[i].ancho > 0 ? cols[i].ancho : anchoPorTipo(cols[i].tipo);
        if (cols[i].ancho <= 0 && cols[i].tipo == TipoColumna::FechaHora)
            ancho = std::max(ancho, vista_->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) + 16);
        vista_->setColumnWidth(i, ancho);
    }
    aplicarColumnasElasticas();
}

void DataGrid::aplicarColumnasElasticas()
{
    // A new model gives the header new sections, in their default mode.
    const auto& cols = modelo_->columnas();
    // The header may have fewer sections than there are columns, so the loop stops at whichever
    // count is smaller.
    for (int i = 0; i < cols.size() && i < cabecera_->count(); ++i)
        if (cols[i].elastica)
            cabecera_->setSectionResizeMode(i, QHeaderView::Stretch);
}

void DataGrid::cambiarModeloVista()
{
    const bool agrupar = !agrupacion_.isEmpty();
    QAbstractItemModel* destino = agrupar ? static_cast<QAbstractItemModel*>(agrupado_) : filas();
    // The header state is saved before the model changes, so column order, widths and hidden
    // columns come back after setModel.
    const QByteArray estado = cabecera_->saveState();
    // The tree follows the rows only while grouped, so appending rows stays cheap otherwise.
    agrupado_->establecerFuente(agrupar ? filtro_ : nullptr);
    agrupado_->establecerAgrupacion(agrupacion_);
    if (vista_->model() != destino) {
        // The view does not delete the selection model it replaces, so the old one is deleted here
        // once the new model is in place.
        QItemSelectionModel* viejo = vista_->selectionModel();
        vista_->setModel(destino);
        delete viejo;
        conectarSeleccion();
        cabecera_->restoreState(estado);
        // The new filter boxes show the filters still in force.
        for (int i = 0; i < cabecera_->count(); ++i) {
            if (QLineEdit* e = cabecera_->editor(i)) {
                // The blocker keeps the restored text from reporting the filter again as a fresh
                // change.
                const QSignalBlocker b(e);
                e->setText(filtro_->filtro(i));
            }
        }
    }
    // Branch decorations are shown only while grouped.
    vista_->setRootIsDecorated(agrupar);
    colocarColumnaArbol();
    tramosAgrupados();
    aplicarColumnasElasticas();
}

void DataGrid::colocarColumnaArbol()
{
    // The branches of the group lines are drawn, and clicked, in the first column the user sees.
    const int primera = primeraColumnaVisible();
    // The first visible column is moved to the left edge, so the branches are drawn at the edge of
    // the grid.
    if (cabecera_->visualIndex(primera) != 0)
        cabecera_->moveSection(cabecera_->visualIndex(primera), 0);
    vista_->setTreePosition(primera);
    // That column widens by the indentation of the groups, so its values keep their room.
    if (columnaArbol_ >= 0 && columnaArbol_ < cabecera_->count())
        cabecera_->resizeSection(columnaArbol_, std::max(20, cabecera_->sectionSize(columnaArbol_) - extraArbol_));
    // The extra width is the indentation times one more than the number of groupings: an
    // indentation of 14 with two groupings gives 42; with no grouping it is 0.
    extraArbol_ = agrupacion_.isEmpty() ? 0 : vista_->indentation() * static_cast<int>(agrupacion_.size() + 1);
    columnaArbol_ = primera;
    cabecera_->resizeSection(primera, cabecera_->sectionSize(primera) + extraArbol_);
    // The grouped model writes its group titles in the same column that carries the branches.
    agrupado_->establecerColumnaTexto(primera);
}

void DataGrid::tramosAgrupados()
{
    if (vista_->model() != agrupado_)
        return;
    // Only the grouped view is expanded; a flat view has nothing to expand.
    vista_->expandAll();
}

void DataGrid::actualizarPanelAgrupacion()
{
    // The buttons for the previous grouping are deleted with their layout items before the new
    // ones are added.
    while (QLayoutItem* item = gruposLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i : std::as_const(agrupacion_)) {
        const ColumnaGrid& c = modelo_->columnas()[i];
        auto* b = new QToolButton(panelAgrupacion_);
        b->setObjectName(QStringLiteral("grupo_") + c.campo);
        b->setText(c.titulo + QStringLiteral("  \u2715"));
        b->setToolTip(QStringLiteral("Quitar esta agrupación"));
        b->setAutoRaise(false);
        const QString campo = c.campo;
        // The button removes only its own field and keeps the order of the others.
        connect(b, &QToolButton::clicked, this, [this, campo] {
            QStringList campos = agrupacion();
            campos.removeAll(campo);
            agruparPor(campos);
        });
        gruposLayout_->addWidget(b);
    }
    // The hint shows only while there is no grouping.
    lAgrupacionVacia_->setVisible(agrupacion_.isEmpty());
}

void DataGrid::actualizarSumario()
{
    sumas_.clear();
    // A table paged from its database would be read whole to be added up.
    if (enOrigen_) {
        mostrarSumario();
        return;
    }
    for (auto it = etiquetasSumario_.cbegin(); it != etiquetasSumario_.cend(); ++it)
        if (modelo_->columnas()[it.key()].sumario == TipoSumario::Suma)
            sumas_.insert(it.key(), sumaColumna(*filtro_, it.key(), 0, filtro_->rowCount() - 1));
    mostrarSumario();
}

void DataGrid::sumarioFilasInsertadas(const QModelIndex& padre, int primera, int ultima)
{
    // Only top-level rows carry data; inserts under a parent are ignored.
    if (padre.isValid())
        return;
    for (auto it = sumas_.begin(); it != sumas_.end(); ++it)
        it.value() += sumaColumna(*filtro_, it.key(), primera, ultima);
    mostrarSumario();
}

void DataGrid::retener(bool retener)
{
    // While held, summary updates are only noted; releasing shows the summary once if an update
    // was missed.
    vista_->retenerDisposicion(retener);
    sumarioRetenido_ = retener;
    if (!retener && std::exchange(sumarioPendiente_, false))
        mostrarSumario();
}

void DataGrid::mostrarSumario()
{
    if (sumarioRetenido_) {
        // The update is remembered and carried out by retener(false).
        sumarioPendiente_ = true;
        return;
    }
    const OrigenFilas* o = origen();
    // "Buscando..." is shown only while the source is reading.
    lBuscando_->setVisible(o && o->leyendo());
    const bool contando = o && o->cuentaPendiente();
    for (auto it = etiquetasSumario_.cbegin(); it != etiquetasSumario_.cend(); ++it) {
        const ColumnaGrid& c = modelo_->columnas()[it.key()];
        // A count is the number of rows in filas(), so it follows the filters; a sum missing from
        // sumas_ shows as 0.
        const double valor = c.sumario == TipoSumario::Suma ? sumas_.value(it.key()) : filas()->rowCount();
        const QString texto = c.sumario == TipoSumario::Cuenta && contando ? QStringLiteral("buscando...")
                                                                           : textoSumario(valor, c.sumario, c.formatoMiles);
        // The title is HTML-escaped because the label shows rich text, with the value in bold.
        it.value()->setText(QStringLiteral("%1: <b>%2</b>").arg(c.titulo.toHtmlEscaped(), texto));
    }
}

void DataGrid::menuCabecera(const QPoint& pos)
{
    // logicalIndexAt gives -1 outside any section, and then only the Columnas submenu is offered.
    const int columna = cabecera_->logicalIndexAt(pos);
    QMenu menu(this);
    // Grouping is offered only for a column not already grouped, and not while grouping is
    // withdrawn for a database-filtered source.
    if (columna >= 0 && !agrupacion_.contains(columna) && cbAgrupar_->isEnabled()) {
        const QString campo = modelo_->columnas()[columna].campo;
        menu.addAction(QStringLiteral("Agrupar por esta columna"), this, [this, campo] {
            establecerPanelAgrupacionVisible(true);
            // The panel is shown so the user sees the grouping that was just added.
            agruparPor(agrupacion() << campo);
        });
        menu.addSeparator();
    }
    QMenu* columnas = menu.addMenu(QStringLiteral("Columnas"));
    const auto& cols = modelo_->columnas();
    for (int i = 0; i < cols.size(); ++i) {
        QAction* a = columnas->addAction(cols[i].titulo);
        a->setCheckable(true);
        a->setChecked(!vista_->isColumnHidden(i));
        const QString campo = cols[i].campo;
        // Each action shows or hides its column by field, going through mostrarColumna so the
        // filter boxes and the tree column follow.
        connect(a, &QAction::toggled, this, [this, campo](bool v) { mostrarColumna(campo, v); });
    }
    menu.exec(cabecera_->mapToGlobal(pos));
}

int DataGrid::filaDeIndice(const QModelIndex& i) const
{
    if (!i.isValid())
        return -1;
    // In the grouped view the index is turned into a row of filtro_, and group lines give a
    // negative value; otherwise the row is already a row of filas().
    return vista_->model() == agrupado_ ? agrupado_->filaFuente(i) : i.row();
}

QVariantMap DataGrid::filaActual() const
{
    const int f = filaDeIndice(vista_->currentIndex());
    // The view row goes to a row of filas() and then to a row of modelo_; with no current data row
    // the map is empty.
    return f < 0 ? QVariantMap() : modelo_->fila(filaModelo(f));
}

QList<QVariantMap> DataGrid::filasSeleccionadas() const
{
    std::vector<int> filas;
    for (const QModelIndex& i : vista_->selectionModel()->selectedRows()) {
        const int f = filaDeIndice(i);
        if (f >= 0)
            filas.push_back(f);
    }
    // Rows are sorted, so the result follows the order of the rows, not the order in which they
    // were selected.
    std::sort(filas.begin(), filas.end());
    QList<QVariantMap> r;
    for (int f : filas)
        r << modelo_->fila(filaModelo(f));
    return r;
}

QVariant DataGrid::claveActual() const
{
    return filaActual().value(campoClave_);
}

QVariantList DataGrid::clavesSeleccionadas() const
{
    QVariantList r;
    for (const QVariantMap& f : filasSeleccionadas())
        r << f.value(campoClave_);
    return r;
}

QModelIndexList DataGrid::indicesFilas() const
{
    QModelIndexList r;
    const QAbstractItemModel* m = vista_->model();
    if (!m)
        return r;
    const int columna = std::max(0, primeraColumnaVisible());
    // Data rows are taken at the first visible column; group lines are descended into, so the list
    // holds every data row in the order shown.
    const std::function<void(const QModelIndex&)> recorrer = [&](const QModelIndex& padre) {
        for (int i = 0; i < m->rowCount(padre); ++i) {
            const QModelIndex hijo = m->index(i, 0, padre);
            if (filaDeIndice(hijo) >= 0)
                r << m->index(i, columna, padre);
            else
                recorrer(hijo);
        }
    };
    recorrer({});
    return r;
}

void DataGrid::hacerActual(const QModelIndex& i)
{
    // NoUpdate moves the current row without changing the selection.
    vista_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    vista_->scrollTo(i);
}

bool DataGrid::irAClave(const QVariant& clave)
{
    const int columnaClave = modelo_->columnaDe(campoClave_);
    // The search walks the rows as shown and stops at the first row whose key equals the given
    // value.
    for (const QModelIndex& i : indicesFilas()) {
        const int fuente = filaModelo(filaDeIndice(i));
        if (modelo_->valor(fuente, columnaClave) == clave) {
            hacerActual(i);
            return true;
        }
    }
    return false;
}

void DataGrid::avanzarFila()
{
    const QModelIndexList filas = indicesFilas();
    const int actual = filaDeIndice(vista_->currentIndex());
    // The next shown row becomes current; on the last row, or when the current row is not found,
    // nothing moves.
    for (qsizetype n = 0; n + 1 < filas.size(); ++n)
        if (filaDeIndice(filas[n]) == actual) {
            hacerActual(filas[n + 1]);
            return;
        }
}

void DataGrid::establecerMenuContextual(QMenu* menu)
{
    menuContextual_ = menu;
}

// ---------------------------------------------------------------------------
// Bound data set

OrigenFilas* DataGrid::origen() const
{
    return modelo_->origen();
}

void DataGrid::conectarSeleccion()
{
    // Each move in the view repaints the indicator and moves the source to the same row, unless
    // the move came from the source itself.
    connect(vista_->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& actual, const QModelIndex& anterior) {
            vista_->indicador()->update();
            OrigenFilas* o = origen();
            if (!o || sincronizando_)
                return;
            const int f = filaDeIndice(actual);
            if (f < 0)
                return;
            const int fila = filaModelo(f);
            // Moving to the source's own current row is skipped, so no needless move is asked of
            // the source.
            if (fila == o->filaActual())
                return;
            try {
                o->irAFila(fila);
            } catch (const std::exception& e) {
                // The data set stays where it was: the row it could not leave is posted or cancelled first.
                dialogos().error(mensajeError(e));
                // The blocker keeps the move back to the previous row from re-entering this
                // handler and asking the source again.
                const QSignalBlocker b(vista_->selectionModel());
                vista_->selectionModel()->setCurrentIndex(anterior, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            }
        });
}

void DataGrid::seguirOrigen(int fila)
{
    vista_->indicador()->update();
    // The view follows the source only while it shows filas() directly; in the grouped view only
    // the indicator is repainted.
    if (fila < 0 || fila >= modelo_->rowCount() || vista_->model() != filas())
        return;
    // The source row is mapped through the proxy unless the view shows modelo_ itself; a row
    // filtered out gives an invalid index and no move.
    const QModelIndex i = enOrigen_ ? modelo_->index(fila, primeraColumnaVisible())
                                    : filtro_->mapFromSource(modelo_->index(fila, primeraColumnaVisible()));
    if (!i.isValid() || filaDeIndice(vista_->currentIndex()) == i.row())
        return;
    // sincronizando_ keeps the currentChanged handler from sending this move back to the source.
    sincronizando_ = true;
    vista_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    vista_->scrollTo(i);
    sincronizando_ = false;
}

void DataGrid::enlazar(OrigenFilas* origen)
{
    // Connections to the previous source are dropped, so its signals stop moving the grid.
    for (const auto& c : std::as_const(conexionesOrigen_))
        disconnect(c);
    conexionesOrigen_.clear();
    const bool enOrigen = origen && origen->filtraEnOrigen();
    // Grouping is cleared before the switch, because a database-filtered source cannot be grouped.
    if (enOrigen)
        agruparPor({});
    temporizadorFiltro_.stop();
    filtrosPendientes_.clear();
    // The database filters and sorts those rows: the view shows them without the proxy,
    // which would walk a million of them again on every change and stall the window.
    const bool otraFuente = enOrigen != enOrigen_;
    if (otraFuente) {
        enOrigen_ = enOrigen;
        // The proxy is detached from modelo_ while the database filters, so it no longer walks the
        // rows.
        filtro_->setSourceModel(enOrigen ? nullptr : modelo_);
    }
    modelo_->enlazar(origen);
    cambiarModeloVista();
    // The header's sections went with the rows of the other source: the columns' own
    // widths and visibility come back, not the header's defaults.
    if (otraFuente && !modelo_->columnas().isEmpty())
        aplicarAnchos();
    // A large table would have to be read whole to be grouped: its grid offers no grouping.
    cbAgrupar_->setEnabled(!enOrigen);
    if (enOrigen)
        establecerPanelAgrupacionVisible(false);
    if (!origen)
        return;
    // The connections are kept so the next enlazar can drop them; the reset connection is made on
    // the model that feeds the view at this moment.
    conexionesOrigen_ << connect(origen, &OrigenFilas::lecturaCambiada, this, &DataGrid::mostrarSumario)
                      << connect(origen, &OrigenFilas::actualCambiado, this, &DataGrid::seguirOrigen)
                      << connect(origen, &OrigenFilas::estadoCambiado, vista_->indicador(), qOverload<>(&QWidget::update))
                      << connect(filas(), &QAbstractItemModel::modelReset, this, [this] {
                             if (OrigenFilas* o = this->origen())
                                 seguirOrigen(o->filaActual());
                         });
    // Columns are laid out again when the header's section count no longer matches the model's
    // columns.
    if (modelo_->columnas().isEmpty() == false && cabecera_->count() != static_cast<int>(modelo_->columnas().size()))
        aplicarColumnas();
    // The view starts on the source's current row.
    seguirOrigen(origen->filaActual());
}

void DataGrid::establecerEdicion(bool edicion)
{
    modelo_->establecerEdicion(edicion);
    // In edit mode a double click, F2, any key or a click on a selected cell starts editing;
    // otherwise nothing edits.
    vista_->setEditTriggers(edicion ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                          | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                                    : QAbstractItemView::NoEditTriggers);
}

bool DataGrid::edicion() const
{
    return modelo_->edicion();
}

void DataGrid::irAFilaOrigen(int fila)
{
    if (OrigenFilas* o = origen()) {
        o->irAFila(fila);
        // The source may settle on another row than the one asked for, so the view follows the
        // source's actual current row.
        seguirOrigen(o->filaActual());
    }
}

bool DataGrid::eliminarFilaActual()
{
    OrigenFilas* o = origen();
    const int f = filaDeIndice(vista_->currentIndex());
    // Returns false when there is no source, it cannot delete, or no data row is current, such as
    // a group line.
    if (!o || !o->admiteEliminar() || f < 0)
        return false;
    if (!dialogos().pregunta(preguntaEliminar()))
        return false;
    try {
        // The view row is turned into a modelo_ row before being deleted; a failure is shown and
        // reported as false.
        o->eliminarFila(filaModelo(f));
    } catch (const std::exception& e) {
        dialogos().error(mensajeError(e));
        return false;
    }
    return true;
}

void DataGrid::insertarFila()
{
    OrigenFilas* o = origen();
    if (!o || !o->admiteInsertar())
        return;
    try {
        o->insertarFila();
    } catch (const std::exception& e) {
        dialogos().error(mensajeError(e));
    }
}

bool DataGrid::eventFilter(QObject* objeto, QEvent* evento)
{
    // Keys are handled only while no cell is being edited, so an editor gets its own Enter, Delete
    // and Insert.
    if (objeto == vista_ && evento->type() == QEvent::KeyPress && !vista_->editando()) {
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        switch (tecla->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter is taken only on a data row and only when something listens to filaActivada;
            // otherwise the view gets it.
            if (filaDeIndice(vista_->currentIndex()) >= 0
                && isSignalConnected(QMetaMethod::fromSignal(&DataGrid::filaActivada))) {
                Q_EMIT filaActivada();
                return true;
            }
            break;
        // Delete is taken whenever the source can delete, even when the user then says no or no
        // row is current.
        case Qt::Key_Delete:
            if (origen() && origen()->admiteEliminar()) {
                eliminarFilaActual();
                return true;
            }
            break;
        case Qt::Key_Insert:
            if (origen() && origen()->admiteInsertar()) {
                insertarFila();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}
