/*
 * Lists the trash copies returned by Papelera::leer in a DataGrid whose key is each copy's file
 * path. cargar fills the grid and the copias_ hash together, so a row leads back to its
 * CopiaPapelera through the hidden RUTA column; copiaActual and hayCopia use that link for every
 * button. Open, save as, delete and remove criterion each act on the current copy through the
 * view-layer operations, and only a successful delete reloads the list. The window size is
 * restored when it is built and saved when it finishes.
 */
#include "ui/papelera/TformPapelera.h"

#include "core/Dialogos.h"
#include "ui/comun/EjecutorDialogos.h"
#include "ui/comun/SelectorFicheros.h"
#include "ui/rejilla/DataGrid.h"
#include "ui/comun/TamanoVentana.h"
#include "ui/visor/TformVisualizarEmail.h"
#include "view/OperacionesPapelera.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One name serves as the hidden column's field, the grid's key column and the lookup field in
// copiaActual, so these stay in step.
const QString campoRuta = QStringLiteral("RUTA");

// The object name is "tablaPapelera" plus the field, e.g. "TAMANO" gives "tablaPapeleraTAMANO";
// the field is read as Latin-1 but the title as UTF-8, since titles such as "Tamaño" carry
// accents.
ColumnaGrid columna(const char* campo, const char* titulo, TipoColumna tipo = TipoColumna::Texto, bool visible = true)
{
    ColumnaGrid c;
    c.campo = QString::fromLatin1(campo);
    c.nombre = QStringLiteral("tablaPapelera") + c.campo;
    c.titulo = QString::fromUtf8(titulo);
    c.tipo = tipo;
    c.visible = visible;
    return c;
}

QPushButton* boton(QWidget* padre, const char* nombre, const QString& texto, const QString& ayuda)
{
    auto* b = new QPushButton(texto, padre);
    b->setObjectName(QString::fromLatin1(nombre));
    b->setToolTip(ayuda);
    // With auto-default off, a button that gets focus does not become the dialog's default button
    // pressed by Enter.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TformPapelera::TformPapelera(InterfazComprobacion& principal, QWidget* parent)
    : QDialog(parent)
    , principal_(principal)
{
    setObjectName(QStringLiteral("formPapelera"));
    setWindowTitle(QStringLiteral("Papelera"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
        | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    // The default size is set first so restaurarTamanoVentana runs after it and its result is not
    // overwritten.
    resize(760, 420);
    restaurarTamanoVentana(*this);
    // finished is emitted on both accept and reject, and Cerrar rejects, so the size is saved
    // however the window closes.
    connect(this, &QDialog::finished, this, [this] { guardarTamanoVentana(*this); });

    tablaPapelera = new DataGrid(this);
    tablaPapelera->setObjectName(QStringLiteral("tablaPapelera"));
    // Sizes are summed with thousands separators, and the date column's count gives the number of
    // copies.
    ColumnaGrid tamano = columna("TAMANO", "Tamaño", TipoColumna::Entero64);
    tamano.sumario = TipoSumario::Suma;
    tamano.formatoMiles = true;
    ColumnaGrid fecha = columna("FECHAELIMINACION", "Fecha eliminación", TipoColumna::FechaHora);
    fecha.sumario = TipoSumario::Cuenta;
    tablaPapelera->establecerColumnas({fecha, columna("CUENTA", "Cuenta"), columna("REMITENTE", "Remitente"),
        columna("ASUNTO", "Asunto"), tamano, columna("CRITERIO", "Criterio"), columna("RUTA", "Fichero", TipoColumna::Texto, false)});
    tablaPapelera->establecerColumnaClave(campoRuta);
    tablaPapelera->establecerOrdenInicial(QStringLiteral("FECHAELIMINACION"), Qt::DescendingOrder);
    // Activating a row does the same as the Abrir button.
    connect(tablaPapelera, &DataGrid::filaActivada, this, &TformPapelera::bAbrirClick);

    auto* panel = new QWidget(this);
    bAbrir = boton(panel, "bAbrir", QStringLiteral("&Abrir"), QStringLiteral("Muestra el E-Mail guardado"));
    bGuardarComo = boton(panel, "bGuardarComo", QStringLiteral("&Guardar como..."),
        QStringLiteral("Guarda el E-Mail en un fichero .eml que puede abrir cualquier programa de correo"));
    bEliminar = boton(panel, "bEliminar", QStringLiteral("&Eliminar"), QStringLiteral("Elimina definitivamente la copia"));
    bQuitarCriterio = boton(panel, "bQuitarCriterio", QStringLiteral("&Quitar criterio"),
        QStringLiteral("Elimina el criterio de Spam que calificó este E-Mail"));
    bCerrar = boton(panel, "bCerrar", QStringLiteral("&Cerrar"), QStringLiteral("Cerrar ventana"));
    auto* capaPanel = new QHBoxLayout(panel);
    capaPanel->setContentsMargins(6, 6, 6, 6);
    // The four action buttons sit on the left; after the stretch, Cerrar stands alone on the
    // right.
    for (QPushButton* b : {bAbrir, bGuardarComo, bEliminar, bQuitarCriterio})
        capaPanel->addWidget(b);
    capaPanel->addStretch(1);
    capaPanel->addWidget(bCerrar);
    connect(bAbrir, &QPushButton::clicked, this, &TformPapelera::bAbrirClick);
    connect(bGuardarComo, &QPushButton::clicked, this, &TformPapelera::bGuardarComoClick);
    connect(bEliminar, &QPushButton::clicked, this, &TformPapelera::bEliminarClick);
    connect(bQuitarCriterio, &QPushButton::clicked, this, &TformPapelera::bQuitarCriterioClick);
    connect(bCerrar, &QPushButton::clicked, this, &QDialog::reject);

    auto* capas = new QVBoxLayout(this);
    capas->setContentsMargins(0, 0, 0, 0);
    capas->addWidget(tablaPapelera, 1);
    capas->addWidget(panel);

    // cargar needs tablaPapelera, so it runs last in the constructor.
    cargar();
}

void TformPapelera::cargar()
{
    // Hash and grid are cleared together so neither keeps entries for copies that no longer exist.
    copias_.clear();
    tablaPapelera->vaciar();
    for (const CopiaPapelera& c : Papelera::leer()) {
        // QHash::insert replaces any entry with the same key, so two copies sharing a ruta leave
        // two rows but only the later copy in the hash.
        copias_.insert(c.ruta, c);
        tablaPapelera->agregarFila({{QStringLiteral("FECHAELIMINACION"), c.fechaEliminacion},
            {QStringLiteral("CUENTA"), c.origen.cuenta}, {QStringLiteral("REMITENTE"), c.remitente},
            {QStringLiteral("ASUNTO"), c.asunto}, {QStringLiteral("TAMANO"), c.tamano},
            {QStringLiteral("CRITERIO"), textoCriterio(c.origen)}, {campoRuta, c.ruta}});
    }
}

CopiaPapelera TformPapelera::copiaActual() const
{
    // With no current row the key is an empty string; QHash::value then returns a
    // default-constructed CopiaPapelera, whose empty ruta hayCopia detects.
    return copias_.value(tablaPapelera->filaActual().value(campoRuta).toString());
}

bool TformPapelera::hayCopia(CopiaPapelera& copia) const
{
    copia = copiaActual();
    // This also covers a row whose ruta is not in copias_.
    if (copia.ruta.isEmpty()) {
        dialogos().aviso(QStringLiteral("No hay ninguna copia seleccionada."));
        return false;
    }
    return true;
}

void TformPapelera::bAbrirClick()
{
    CopiaPapelera copia;
    if (!hayCopia(copia))
        return;
    // When abrirCopia gives no content, nothing is shown.
    const std::optional<ContenidoVisor> contenido = abrirCopia(copia);
    if (!contenido)
        return;
    // The viewer is created on the heap with this window as its Qt parent.
    auto* visor = new TformVisualizarEmail(principal_, this);
    visor->mostrarContenido(*contenido);
    // This window is modal, and a desktop keeps a modal window above the program's other
    // windows: the viewer is made modal to it, so that it is shown above it.
    visor->setWindowModality(Qt::WindowModal);
    visor->mostrarDelante();
}

void TformPapelera::bGuardarComoClick()
{
    CopiaPapelera copia;
    if (!hayCopia(copia))
        return;
    QFileDialog dlGuardar(this, QStringLiteral("Guardar E-Mail como"));
    dlGuardar.setObjectName(QStringLiteral("dlGuardar"));
    dlGuardar.setAcceptMode(QFileDialog::AcceptSave);
    dlGuardar.setDefaultSuffix(QStringLiteral("eml"));
    dlGuardar.setNameFilters({QStringLiteral("Mensaje de correo (*.eml)"), QStringLiteral("Todos los archivos (*)")});
    // The save dialog starts in the user's home folder.
    prepararSelector(dlGuardar, QDir::homePath());
    const QString elegido = elegirFichero(dlGuardar);
    // An empty name means no file was chosen, and nothing is saved.
    if (!elegido.isEmpty())
        guardarCopiaComo(copia, elegido);
}

void TformPapelera::bEliminarClick()
{
    CopiaPapelera copia;
    // The short-circuit means eliminarCopia runs only when there is a copy, and the list reloads
    // only when it reports success.
    if (!hayCopia(copia) || !eliminarCopia(copia))
        return;
    cargar();
}

void TformPapelera::bQuitarCriterioClick()
{
    CopiaPapelera copia;
    // The copy itself stays in the trash, so the list is not reloaded here.
    if (hayCopia(copia))
        quitarCriterioCopia(copia);
}
