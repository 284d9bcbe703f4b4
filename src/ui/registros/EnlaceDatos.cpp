/*
 * Builds the shared pieces of the record dialogs: a tool bar of navigation and edit actions, a
 * binder that mirrors the data set's current row into edit controls and writes the user's changes
 * back, and a dialog base that lays both out. The bar and the binder each listen to the data set's
 * signals and refresh themselves, so a move made from a button, a shortcut or anywhere else shows
 * at once. Every user step runs through conErrorEnCaja, which turns a thrown std::exception into
 * an error box instead of letting it leave the Qt slot. A subclass creates its controls, binds
 * each one through enlace_, then calls componer once; componer builds the layout, wires the bulk
 * buttons, shows the row and sets the Tab chain.
 */
#include "ui/registros/EnlaceDatos.h"

#include "config/MantenimientoRegistros.h"
#include "core/Dialogos.h"
#include "core/Errores.h"
#include "db/ConjuntoDatos.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Only std::exception and its subclasses are caught; their text comes from mensajeError, and
// anything else thrown leaves the call.
void conErrorEnCaja(const std::function<void()>& paso)
{
    try {
        paso();
    } catch (const std::exception& e) {
        dialogos().error(mensajeError(e));
    }
}

// ---------------------------------------------------------------------------
// NavegadorDatos

NavegadorDatos::NavegadorDatos(ConjuntoDatos& conjunto, bool botonEditar, QWidget* parent)
    : QToolBar(parent)
    , conjunto_(conjunto)
{
    setObjectName(QStringLiteral("DBNavigator1"));
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Each lambda below only calls the data set; boton wraps it with the error box and a refresh
    // of the bar.
    auto& c = conjunto_;
    // Keys that an edit box leaves alone, so they work from any field.
    using K = QKeySequence;
    primero_ = boton("bPrimero", QStringLiteral("Primero"), QStringLiteral("Primer registro"), QStyle::SP_MediaSkipBackward,
        K(Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp), [&c] { c.primero(); });
    anterior_ = boton("bAnterior", QStringLiteral("Anterior"), QStringLiteral("Registro anterior"), QStyle::SP_MediaSeekBackward,
        K(Qt::CTRL | Qt::Key_PageUp), [&c] { c.anterior(); });
    siguiente_ = boton("bSiguiente", QStringLiteral("Siguiente"), QStringLiteral("Registro siguiente"), QStyle::SP_MediaSeekForward,
        K(Qt::CTRL | Qt::Key_PageDown), [&c] { c.siguiente(); });
    ultimo_ = boton("bUltimo", QStringLiteral("Último"), QStringLiteral("Último registro"), QStyle::SP_MediaSkipForward,
        K(Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown), [&c] { c.ultimo(); });
    addSeparator();
    insertar_ = boton("bInsertar", QStringLiteral("Insertar"), QStringLiteral("Añadir un registro"), QStyle::SP_FileDialogNewFolder,
        K(Qt::CTRL | Qt::Key_N), [&c] { c.insertar(); });
    eliminar_ = boton("bEliminar", QStringLiteral("Eliminar"), QStringLiteral("Eliminar el registro"), QStyle::SP_TrashIcon,
        K(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), [&c] {
            // Deletion asks first; answering no leaves the record untouched.
            if (dialogos().pregunta(preguntaEliminar()))
                c.eliminar();
        });
    // Without the flag editar_ stays null, which is why actualizar checks it before use.
    if (botonEditar)
        editar_ = boton("bEditar", QStringLiteral("Modificar"), QStringLiteral("Modificar el registro"),
            QStyle::SP_FileDialogDetailedView, K(Qt::Key_F2), [&c] { c.editar(); });
    guardar_ = boton("bGuardar", QStringLiteral("Guardar"), QStringLiteral("Guardar los cambios"), QStyle::SP_DialogApplyButton,
        K(Qt::CTRL | Qt::Key_S), [&c] { c.guardar(); });
    // With an empty key sequence this button has no shortcut, and its tooltip shows only the help
    // text.
    cancelar_ = boton("bCancelar", QStringLiteral("Cancelar"), QStringLiteral("Descartar los cambios"), QStyle::SP_DialogCancelButton,
        K(), [&c] { c.cancelar(); }); // Escape asks what to do with the changes
    addSeparator();
    refrescar_ = boton("bRefrescar", QStringLiteral("Refrescar"), QStringLiteral("Volver a leer los registros"),
        QStyle::SP_BrowserReload, K(Qt::Key_F5), [&c] { c.refrescar(); });
    // Three signals lead to the same refresh: a state change, a move of the current row and a
    // reload.
    connect(&conjunto_, &OrigenFilas::estadoCambiado, this, &NavegadorDatos::actualizar);
    connect(&conjunto_, &OrigenFilas::actualCambiado, this, &NavegadorDatos::actualizar);
    connect(&conjunto_, &OrigenFilas::filasRecargadas, this, &NavegadorDatos::actualizar);
    // Sets the buttons once for the data set's state at construction, before any signal arrives.
    actualizar();
}

QAction* NavegadorDatos::boton(const char* nombre, const QString& texto, const QString& ayuda,
    QStyle::StandardPixmap icono, const QKeySequence& tecla, std::function<void()> paso)
{
    // addAction appends to the bar, so the call order in the constructor is the button order that
    // botones() later gives to the Tab chain.
    QAction* a = addAction(style()->standardIcon(icono), texto);
    a->setObjectName(QString::fromLatin1(nombre));
    a->setShortcut(tecla);
    // Window context lets the keys work from any control of the dialog, not only while the bar has
    // focus.
    a->setShortcutContext(Qt::WindowShortcut);
    // The key is added in the platform's notation, e.g. "Guardar los cambios (Ctrl+S)"; a button
    // without a key shows the help alone.
    a->setToolTip(tecla.isEmpty() ? ayuda : QStringLiteral("%1 (%2)").arg(ayuda, tecla.toString(QKeySequence::NativeText)));
    // A tool bar keeps its buttons out of the Tab chain; a record is worked from the keyboard too.
    if (QWidget* w = widgetForAction(a))
        w->setFocusPolicy(Qt::TabFocus);
    // actualizar runs after every step, also after one that failed, because conErrorEnCaja does
    // not rethrow.
    connect(a, &QAction::triggered, this, [this, paso = std::move(paso)] {
        conErrorEnCaja(paso);
        actualizar();
    });
    return a;
}

// Separators are skipped, and so is any action the bar shows no widget for; the rest keep the
// order in which they were added.
QList<QWidget*> NavegadorDatos::botones() const
{
    QList<QWidget*> r;
    for (QAction* a : actions())
        if (QWidget* w = widgetForAction(a); w && !a->isSeparator())
            r << w;
    return r;
}

QWidget* NavegadorDatos::botonInsertar() const
{
    return widgetForAction(insertar_);
}

// Example: with 5 rows, row 0 current and no edit open, first and previous are off while next and
// last are on; during an edit or insert all four stay on even at either end.
void NavegadorDatos::actualizar()
{
    const bool activo = conjunto_.activo();
    const bool editando = conjunto_.estado() == ConjuntoDatos::Estado::Editando
        || conjunto_.estado() == ConjuntoDatos::Estado::Insertando;
    const int n = conjunto_.numFilas();
    const int a = conjunto_.actual();
    primero_->setEnabled(activo && n > 0 && (a > 0 || editando));
    anterior_->setEnabled(activo && n > 0 && (a > 0 || editando));
    siguiente_->setEnabled(activo && n > 0 && (a < n - 1 || editando));
    ultimo_->setEnabled(activo && n > 0 && (a < n - 1 || editando));
    // Insert needs only an open, editable set; delete and edit also need at least one row.
    insertar_->setEnabled(activo && conjunto_.editable());
    eliminar_->setEnabled(activo && conjunto_.editable() && n > 0);
    // Edit is off while an edit is already open, since there is nothing to start.
    if (editar_)
        editar_->setEnabled(activo && conjunto_.editable() && n > 0 && !editando);
    // Save and cancel only mean something while an edit or insert is open.
    guardar_->setEnabled(activo && editando);
    cancelar_->setEnabled(activo && editando);
    refrescar_->setEnabled(activo);
}

// ---------------------------------------------------------------------------
// EnlaceDatos

EnlaceDatos::EnlaceDatos(ConjuntoDatos& conjunto, QObject* parent)
    : QObject(parent)
    , conjunto_(conjunto)
{
    // Moving to another row, reloading or changing state all redraw every bound control.
    connect(&conjunto_, &OrigenFilas::actualCambiado, this, &EnlaceDatos::mostrar);
    connect(&conjunto_, &OrigenFilas::filasRecargadas, this, &EnlaceDatos::mostrar);
    connect(&conjunto_, &OrigenFilas::estadoCambiado, this, &EnlaceDatos::mostrar);
    // A change to another row is not on screen, so only a change to the current row redraws.
    connect(&conjunto_, &OrigenFilas::filaCambiada, this, [this](int f) {
        if (f == conjunto_.actual())
            mostrar();
    });
}

void EnlaceDatos::mostrar()
{
    // Runs the refreshes in binding order; as_const keeps the shared list from detaching.
    for (const auto& r : std::as_const(refrescos_))
        r();
}

void EnlaceDatos::texto(QLineEdit* control, const QString& campo)
{
    refrescos_ << [this, control, campo] {
        const QString t = conjunto_.valor(campo).toString();
        // A control is usable only while the set is open and has rows; a closed or empty set
        // disables every bound field.
        control->setEnabled(conjunto_.activo() && conjunto_.numFilas() > 0);
        // Rewriting only on a difference spares the cursor: setText would move it to the end while
        // the user is typing.
        if (control->text() != t) {
            // Without the blocker the refresh's own setText would fire textChanged and be written
            // back as an edit.
            const QSignalBlocker b(control);
            control->setText(t);
        }
    };
    // Any change but the refresh's own (blocked above) is an edit: typed, pasted, or set
    // through the accessibility interface.
    connect(control, &QLineEdit::textChanged, this,
        [this, campo](const QString& t) { conErrorEnCaja([&] { conjunto_.establecerValor(campo, t); }); });
}

void EnlaceDatos::fecha(QLineEdit* control, const QString& campo)
{
    control->setPlaceholderText(QStringLiteral("dd/mm/aaaa hh:mm:ss"));
    refrescos_ << [this, control, campo] {
        const QVariant v = conjunto_.valor(campo);
        // A stored QDateTime is formatted; anything else, such as text typed that is not yet a
        // date, is shown as it is.
        const QString t = v.metaType().id() == QMetaType::QDateTime
            ? v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
            : v.toString();
        control->setEnabled(conjunto_.activo() && conjunto_.numFilas() > 0);
        // While the field has focus it keeps what is being typed, even when the set now holds the
        // value read as a date in another form.
        if (control->text() != t && !control->hasFocus()) {
            const QSignalBlocker b(control);
            control->setText(t);
        }
    };
    // Read as a date when it is one; otherwise kept as typed, and posting says it is no date.
    connect(control, &QLineEdit::textChanged, this,
        [this, campo](const QString& t) { conErrorEnCaja([&] { conjunto_.establecerValor(campo, t.trimmed()); }); });
    // On leaving the field or pressing Enter, the refresh runs and the focus guard no longer
    // applies, so the stored date is shown in its format.
    connect(control, &QLineEdit::editingFinished, this, &EnlaceDatos::mostrar);
}

void EnlaceDatos::lista(QComboBox* control, const QString& campo)
{
    refrescos_ << [this, control, campo] {
        const QString t = conjunto_.valor(campo).toString();
        control->setEnabled(conjunto_.activo() && conjunto_.numFilas() > 0);
        // The blocker covers both branches, so neither setEditText nor setCurrentIndex reaches the
        // connections below.
        const QSignalBlocker b(control);
        if (control->isEditable()) {
            if (control->currentText() != t)
                control->setEditText(t);
        } else {
            // The match is exact and case-sensitive; a value not in the list gives -1, and index
            // -1 empties the box without changing the stored value.
            control->setCurrentIndex(control->findText(t, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        }
    };
    // textEdited is sent only for typing, not for the refresh's setEditText, and activated covers
    // a choice from the drop-down, which textEdited does not report.
    if (control->isEditable()) {
        connect(control->lineEdit(), &QLineEdit::textEdited, this,
            [this, campo](const QString& t) { conErrorEnCaja([&] { conjunto_.establecerValor(campo, t); }); });
        connect(control, &QComboBox::activated, this, [this, control, campo](int i) {
            conErrorEnCaja([&] { conjunto_.establecerValor(campo, control->itemText(i)); });
        });
    } else {
        // A fixed list changes the value only through activated, which the user's choice emits and
        // setCurrentIndex does not.
        connect(control, &QComboBox::activated, this, [this, control, campo](int i) {
            conErrorEnCaja([&] { conjunto_.establecerValor(campo, control->itemText(i)); });
        });
    }
}

void EnlaceDatos::marca(QCheckBox* control, const QString& campo)
{
    refrescos_ << [this, control, campo] {
        control->setEnabled(conjunto_.activo() && conjunto_.numFilas() > 0);
        const QSignalBlocker b(control);
        // Anything other than "S" shows unchecked, including "N", an empty value and a null.
        control->setChecked(conjunto_.valor(campo).toString() == QLatin1String("S"));
    };
    // Toggled, not clicked: a screen reader's "toggle" changes the box without a click.
    connect(control, &QCheckBox::toggled, this, [this, campo](bool marcada) {
        // The box always writes one of two values, so a field holding anything else becomes "S" or
        // "N" once toggled.
        conErrorEnCaja([&] { conjunto_.establecerValor(campo, marcada ? QStringLiteral("S") : QStringLiteral("N")); });
    });
}

// ---------------------------------------------------------------------------
// DialogoRegistro

DialogoRegistro::DialogoRegistro(ConjuntoDatos& conjunto, bool botonEditar, QWidget* parent)
    : QDialog(parent)
    , enlace_(new EnlaceDatos(conjunto, this))
    , conjunto_(conjunto)
{
    // DBNavigator1 is built here but placed by componer.
    setSizeGripEnabled(true);
    DBNavigator1 = new NavegadorDatos(conjunto, botonEditar, this);
    bDesactivarTodas = new QPushButton(this);
    bDesactivarTodas->setObjectName(QStringLiteral("bDesactivarTodas"));
    bActivarTodas = new QPushButton(this);
    bActivarTodas->setObjectName(QStringLiteral("bActivarTodas"));
    bCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    bCerrar->setObjectName(QStringLiteral("bCerrar"));
    // None of the bottom buttons becomes the default, so Enter in a field does not close the
    // dialog or run a bulk change.
    bCerrar->setAutoDefault(false);
    bDesactivarTodas->setAutoDefault(false);
    bActivarTodas->setAutoDefault(false);
    // reject goes through done, where an open edit is resolved before the dialog closes.
    connect(bCerrar, &QPushButton::clicked, this, &QDialog::reject);
    // A new record is typed at once: once "Insertar" is done, its defaults filled in.
    connect(DBNavigator1->accionInsertar(), &QAction::triggered, this, [this] {
        // A failed insert leaves another state, and then the focus is not moved.
        if (conjunto_.estado() == ConjuntoDatos::Estado::Insertando)
            enfocarPrimerCampo();
    });
}

namespace {

// The controls that take Tab inside w, in the order its layouts show them.
void enOrden(QWidget* w, QList<QWidget*>& cadena);

// Items are taken in the layout's own order; spacers and stretches have neither widget nor layout
// and are skipped.
void enOrden(QLayout* capa, QList<QWidget*>& cadena)
{
    for (int i = 0; i < capa->count(); ++i) {
        QLayoutItem* item = capa->itemAt(i);
        if (item->widget())
            enOrden(item->widget(), cadena);
        else if (item->layout())
            enOrden(item->layout(), cadena);
    }
}

void enOrden(QWidget* w, QList<QWidget*>& cadena)
{
    // A control that takes Tab is added whole; a container that does not is searched through its
    // layout; labels and widgets without a layout are dropped.
    if (w->focusPolicy() & Qt::TabFocus)
        cadena << w;
    else if (w->layout())
        enOrden(w->layout(), cadena);
}

} // namespace

// Example on a new record: with Email already filled and Nombre empty, Nombre gets the focus;
// check boxes never count as empty, so they are taken only as the fallback.
void DialogoRegistro::enfocarPrimerCampo()
{
    const auto vacio = [](QWidget* w) {
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->text().isEmpty();
        if (auto* c = qobject_cast<QComboBox*>(w))
            return c->currentText().isEmpty();
        return false;
    };
    const bool nuevo = conjunto_.estado() == ConjuntoDatos::Estado::Insertando;
    QWidget* destino = nullptr;
    for (QWidget* w : std::as_const(campos_)) {
        if (!w->isEnabled())
            continue;
        if (!nuevo) {
            destino = w;
            break;
        }
        if (vacio(w)) {
            destino = w;
            break;
        }
        // The first enabled field is kept as the fallback for a new record whose fields are all
        // filled.
        if (!destino)
            destino = w;
    }
    // No field is enabled while the set is closed or has no rows, so the focus goes to Insertar.
    if (!destino)
        destino = DBNavigator1->botonInsertar();
    // If Insertar is off too, or the bar has no widget for it, the focus stays where it is.
    if (destino && destino->isEnabled())
        destino->setFocus(Qt::OtherFocusReason);
}

void DialogoRegistro::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Once laid out: until then the tool bar may keep its buttons hidden.
    QTimer::singleShot(0, this, &DialogoRegistro::enfocarPrimerCampo);
}

// Runs after the controls are bound: it runs the first refresh and takes the field list from the
// controls passed in.
void DialogoRegistro::componer(const QList<QPair<QString, QWidget*>>& campos, QWidget* extra,
    const QString& textoDesactivar, const QString& textoActivar, const BotonMasivo& desactivar, const BotonMasivo& activar)
{
    // Giving the dialog as parent makes this its top-level layout.
    auto* capas = new QVBoxLayout(this);
    capas->setContentsMargins(0, 0, 0, 10);
    capas->setSpacing(8);
    auto* barra = new QFrame(this);
    barra->setFrameShape(QFrame::StyledPanel);
    auto* capaBarra = new QHBoxLayout(barra);
    capaBarra->setContentsMargins(4, 2, 4, 2);
    capaBarra->addWidget(DBNavigator1);
    capaBarra->addStretch(1);
    capas->addWidget(barra);

    auto* formulario = new QFormLayout;
    formulario->setContentsMargins(12, 4, 12, 0);
    formulario->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    formulario->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    formulario->setHorizontalSpacing(10);
    for (const auto& [etiqueta, control] : campos) {
        // A row without a label spans the whole width, as the check boxes do.
        if (etiqueta.isEmpty()) {
            formulario->addRow(control);
            continue;
        }
        auto* l = new QLabel(etiqueta, this);
        // The buddy makes the label's mnemonic, such as "&Email", move the focus to the control.
        l->setBuddy(control);
        formulario->addRow(l, control);
    }
    capas->addLayout(formulario);
    if (extra) {
        auto* capaExtra = new QHBoxLayout;
        capaExtra->setContentsMargins(12, 0, 12, 0);
        capaExtra->addWidget(extra);
        capas->addLayout(capaExtra);
    }
    capas->addStretch(1);
    auto* linea = new QFrame(this);
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);
    auto* capaLinea = new QHBoxLayout;
    capaLinea->setContentsMargins(12, 0, 12, 0);
    capaLinea->addWidget(linea);
    capas->addLayout(capaLinea);

    bDesactivarTodas->setText(textoDesactivar);
    bActivarTodas->setText(textoActivar);
    // Both bulk actions work on the whole data set through ejecutarBotonMasivo, with failures
    // shown in the error box.
    connect(bDesactivarTodas, &QPushButton::clicked, this,
        [this, &desactivar] { conErrorEnCaja([&] { ejecutarBotonMasivo(desactivar, conjunto_); }); });
    connect(bActivarTodas, &QPushButton::clicked, this,
        [this, &activar] { conErrorEnCaja([&] { ejecutarBotonMasivo(activar, conjunto_); }); });
    auto* botones = new QHBoxLayout;
    botones->setContentsMargins(12, 0, 12, 0);
    botones->addWidget(bDesactivarTodas);
    botones->addWidget(bActivarTodas);
    botones->addStretch(1);
    botones->addWidget(bCerrar);
    capas->addLayout(botones);
    // Fills the controls and the bar now, before the data set has sent any signal.
    enlace_->mostrar();
    DBNavigator1->actualizar();

    // Tab goes as the eye does: the navigator, the fields top to bottom and left to right, the buttons.
    QList<QWidget*> cadena = DBNavigator1->botones();
    // With the edit button the navigator gives 10 buttons, so fields start at index 10 and campos_
    // gets only the field controls.
    const qsizetype primero = cadena.size();
    for (const auto& campo : campos)
        enOrden(campo.second, cadena);
    campos_ = cadena.mid(primero);
    // The extra widget joins the Tab chain after the fields but stays out of campos_, so it never
    // gets the first focus.
    if (extra)
        enOrden(extra, cadena);
    cadena << bDesactivarTodas << bActivarTodas << bCerrar;
    // Each pair is chained in turn, which sets the whole order from the first navigator button to
    // Cerrar.
    for (qsizetype i = 1; i < cadena.size(); ++i)
        setTabOrder(cadena[i - 1], cadena[i]);
    // Focuses now; showEvent focuses again once the dialog is laid out.
    enfocarPrimerCampo();
}

void DialogoRegistro::done(int resultado)
{
    // Cerrar, Escape and the window's close button all come here; the close button's
    // event is ignored when the dialog stays.
    if (!cerrarEdicionRegistro(conjunto_))
        return;
    // Reached only once the open edit was saved or discarded.
    QDialog::done(resultado);
}

bool DialogoRegistro::enEdicion() const
{
    // True while an edit or insert is open, the same test the navigator makes.
    return conjunto_.estado() == ConjuntoDatos::Estado::Editando || conjunto_.estado() == ConjuntoDatos::Estado::Insertando;
}
