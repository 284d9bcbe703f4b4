/*
 * The viewer window builds one hidden DataGrid per defined view up front, keyed by the view's grid
 * name, and mostrarVista binds one of them to its open data set and shows it alone. The detail
 * button and activation on the accounts and rules grids open their maintenance dialogs, and grids
 * with a long-text column also open the full-row dialog on activation. Closing goes through
 * FormClose exactly once, whether from done or from the destructor, unbinding every grid and
 * closing the viewer's tables.
 */
#include "ui/tablas/TformVisualizar.h"

#include "config/MantenimientoRegistros.h"
#include "db/ConjuntosDatos.h"
#include "ui/comun/EjecutorDialogos.h"
#include "ui/registros/EnlaceDatos.h"
#include "ui/registros/TformCriteriosSpam.h"
#include "ui/registros/TformCuentas.h"
#include "ui/rejilla/DataGrid.h"
#include "ui/tablas/TformFilaCompleta.h"
#include "view/DefinicionesVisualizar.h"

#include <QHBoxLayout>

#include <algorithm>
#include <QPushButton>
#include <QVBoxLayout>

TformVisualizar::TformVisualizar(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("formVisualizar"));
    setWindowTitle(QStringLiteral("Visualizar"));
    // Qt::Window makes this dialog a top-level window with a maximize button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
        | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    bDetalle = new QPushButton(QStringLiteral("&Mostrar ventana detalle"), Panel1);
    bDetalle->setObjectName(QStringLiteral("bDetalle"));
    bDetalle->setToolTip(QStringLiteral("Muestra ventana de detalle para añadir, modificar, eliminar"));
    bDetalle->setEnabled(false);
    // Neither button is auto-default, so Enter in the grid reaches the grid instead of pressing a
    // button.
    bDetalle->setAutoDefault(false);
    bCerrar = new QPushButton(QStringLiteral("&Cerrar"), Panel1);
    bCerrar->setObjectName(QStringLiteral("bCerrar"));
    bCerrar->setToolTip(QStringLiteral("Cerrar ventana"));
    bCerrar->setAutoDefault(false);
    auto* capaPanel = new QHBoxLayout(Panel1);
    capaPanel->setContentsMargins(6, 6, 6, 6);
    capaPanel->addWidget(bDetalle);
    capaPanel->addStretch(1);
    capaPanel->addWidget(bCerrar);
    connect(bCerrar, &QPushButton::clicked, this, &TformVisualizar::bCerrarClick);
    connect(bDetalle, &QPushButton::clicked, this, &TformVisualizar::bDetalleClick);

    auto* capas = new QVBoxLayout(this);
    capas->setContentsMargins(0, 0, 0, 0);
    capas->setSpacing(0);
    capas->addWidget(Panel1);

    for (const VistaTabla& v : vistasTablas()) {
        auto* g = new DataGrid(this);
        g->setObjectName(v.rejilla);
        QList<ColumnaGrid> columnas;
        for (const ColumnaVisor& c : v.columnas) {
            ColumnaGrid col;
            // The grid name is prefixed so column names stay distinct across all the grids.
            col.nombre = v.rejilla + c.campo;
            col.campo = c.campo;
            col.titulo = c.titulo;
            col.visible = c.visible;
            col.casilla = c.casilla;
            col.elastica = c.textoLargo;
            // Only views that ask for a count summary get one, and only on their key column.
            if (v.sumarioCuenta && c.campo == v.campoClave)
                col.sumario = TipoSumario::Cuenta;
            columnas << col;
        }
        g->establecerColumnaClave(v.campoClave);
        g->establecerTabla(v.tabla);
        // For this set the first and third columns become 64-bit integers; the indexing is by
        // position, so that view must list at least three columns in that order.
        if (v.conjunto == QLatin1String("tcNumReglasApl")) {
            columnas[0].tipo = TipoColumna::Entero64;
            columnas[2].tipo = TipoColumna::Entero64;
        }
        g->establecerColumnas(columnas);
        g->establecerPanelAgrupacionVisible(true);
        g->establecerEdicion(v.editarCeldas);
        g->hide();
        // Stretch 1 lets the shown grid take all the height left under Panel1.
        capas->addWidget(g, 1);
        rejillas_.insert(v.rejilla, g);
        // A double click or Enter on a row with a long text shows it whole.
        if (std::any_of(v.columnas.begin(), v.columnas.end(), [](const ColumnaVisor& c) { return c.textoLargo; }))
            connect(g, &DataGrid::filaActivada, this, [this, g] { mostrarFilaCompleta(*g); });
    }
    // With no grid of that name, value() gives null and the connection is not made, so activation
    // there opens nothing.
    connect(rejillas_.value(QStringLiteral("tablaCuentas")), &DataGrid::filaActivada, this,
        &TformVisualizar::tablaCuentasDblClick);
    connect(rejillas_.value(QStringLiteral("tablaReglas")), &DataGrid::filaActivada, this,
        &TformVisualizar::tablaReglasDblClick);
    resize(591, 341);
}

TformVisualizar::~TformVisualizar()
{
    FormClose();
}

void TformVisualizar::mostrarVista(const VistaTabla& vista)
{
    OrigenFilas& origen = abrirConjuntoVista(vista);
    // Tag comes from the view so bDetalleClick knows which maintenance dialog to open.
    Tag = vista.etiqueta;
    bDetalle->setEnabled(vista.detalle);
    setWindowTitle(vista.titulo);
    for (DataGrid* g : std::as_const(rejillas_))
        g->hide();
    // vista.rejilla is expected to be one of the grid names built in the constructor.
    DataGrid* g = rejillas_.value(vista.rejilla);
    g->enlazar(&origen);
    g->show();
    g->vista()->setFocus();
}

void TformVisualizar::mostrarFilaCompleta(const DataGrid& rejilla)
{
    // An empty map means no current row, so no window opens.
    if (rejilla.filaActual().isEmpty())
        return;
    TformFilaCompleta f(windowTitle(), textoFilaCompleta(rejilla), this);
    ejecutarDialogo(f);
}

void TformVisualizar::bCerrarClick()
{
    reject();
}

void TformVisualizar::bDetalleClick()
{
    // Any Tag other than 10 or 20 makes the button do nothing; it is also disabled unless the view
    // sets detalle.
    if (Tag == 10)
        tablaCuentasDblClick();
    else if (Tag == 20)
        tablaReglasDblClick();
}

void TformVisualizar::tablaCuentasDblClick()
{
    conErrorEnCaja([this] {
        // Errors from the maintenance dialog are shown in a box instead of escaping the slot.
        TformCuentas formCuentas(conjuntosMantenimiento().tCuentas, this);
        ejecutarDialogo(formCuentas);
    });
}

void TformVisualizar::tablaReglasDblClick()
{
    conErrorEnCaja([this] {
        TformCriteriosSpam formCriteriosSpam(conjuntosMantenimiento().tReglas, this);
        ejecutarDialogo(formCriteriosSpam);
    });
}

// done runs for accept, reject and close alike, so the tables are released before the dialog
// hides; the destructor covers a viewer destroyed without being closed.
void TformVisualizar::done(int resultado)
{
    FormClose();
    QDialog::done(resultado);
}

void TformVisualizar::FormClose()
{
    // The exchange lets only the first of done and the destructor do the work.
    if (std::exchange(cerrada_, true))
        return;
    // Grids are unbound first so none still points at a data set that the next line closes.
    for (DataGrid* g : std::as_const(rejillas_))
        g->enlazar(nullptr);
    conErrorEnCaja([] { cerrarTablasVisualizar(); });
}
