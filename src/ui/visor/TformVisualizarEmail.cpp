/*
 * The message viewer window: a header memo with sender and subject, six tabs of message parts, and
 * an attachment list whose context menu and double click open the selected file. The constructor
 * builds and sizes everything, restores a saved size and centres the window on the primary screen;
 * mostrarContenido fills it and mostrarDelante shows it tied above its owner. Each showing stops
 * the checking timer of the InterfazComprobacion, and the finished signal runs FormClose once,
 * saving the size and resuming the timer. Attachments open through the opener set with
 * establecerAbridorFicheros, or through the desktop when none is set.
 */
#include "ui/visor/TformVisualizarEmail.h"

#include "check/InterfazComprobacion.h"
#include "ui/comun/TamanoVentana.h"
#include "view/VisorCorreo.h"

#include <QAction>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace {

AbridorFicheros& abridorInstalado()
{
    // A function-local static: one opener for the whole program, built on first use and empty
    // until establecerAbridorFicheros sets it.
    static AbridorFicheros a;
    return a;
}

bool abrirConEscritorio(const QString& ruta)
{
    // Returns false when the desktop has no handler for the file or fails to launch it.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(ruta));
}

QLabel* tiraTitulo(const QString& nombre, const QString& texto, QWidget* padre)
{
    auto* l = new QLabel(texto, padre);
    l->setObjectName(nombre);
    l->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    l->setContentsMargins(4, 1, 4, 1);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    // Dark red caption text; auto-fill paints the label's background behind it.
    p.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
    l->setPalette(p);
    l->setAutoFillBackground(true);
    // A fixed vertical policy keeps the strip at its own height when the splitters resize.
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return l;
}

// A title strip over its content, without gaps between them.
QWidget* seccion(QLabel* titulo, QWidget* contenido, QWidget* padre)
{
    auto* w = new QWidget(padre);
    auto* capas = new QVBoxLayout(w);
    capas->setContentsMargins(0, 0, 0, 0);
    capas->setSpacing(2);
    // Both widgets were created under another parent and move into this section.
    titulo->setParent(w);
    contenido->setParent(w);
    capas->addWidget(titulo);
    capas->addWidget(contenido, 1);
    return w;
}

QPlainTextEdit* memo(const QString& nombre, QWidget* padre)
{
    auto* m = new QPlainTextEdit(padre);
    m->setObjectName(nombre);
    m->setReadOnly(true);
    // The text cannot be edited but can still be selected with mouse or keyboard.
    m->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return m;
}

} // namespace

void establecerAbridorFicheros(AbridorFicheros abridor)
{
    // Replaces any earlier opener; setting an empty one brings back the desktop fallback in
    // actAbrirAdjuntoExecute.
    abridorInstalado() = std::move(abridor);
}

TformVisualizarEmail::TformVisualizarEmail(InterfazComprobacion& principal, QWidget* parent)
    // A dialog of the window it is opened from, so the desktop keeps it above that window.
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
              | Qt::WindowCloseButtonHint)
    , principal_(principal)
{
    setObjectName(QStringLiteral("formVisualizarEmail"));
    setWindowTitle(QStringLiteral("Visualizar E-Mail"));
    setWindowIcon(QIcon(QStringLiteral(":/resources/iconos/visualizar.png")));
    // The window deletes itself when closed, so callers neither keep nor free the pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);

    Panel1 = tiraTitulo(QStringLiteral("Panel1"), QStringLiteral("Datos E-Mail"), this);
    mDatos = memo(QStringLiteral("mDatos"), this);
    mDatos->setFrameShape(QFrame::NoFrame);
    mDatos->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mDatos->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mDatos->setBackgroundRole(QPalette::Button);
    // Both the memo and its viewport take the button colour, so the header reads as a panel rather
    // than an edit field.
    mDatos->viewport()->setBackgroundRole(QPalette::Button);

    Panel2 = tiraTitulo(QStringLiteral("Panel2"), QStringLiteral("Mensaje"), this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Exactly six tabs exist; mostrarContenido fills at most this many parts.
    for (int i = 0; i < 6; ++i) {
        tab[i] = new QWidget(PageControl1);
        tab[i]->setObjectName(QStringLiteral("tab%1").arg(i + 1));
        auto* capas = new QVBoxLayout(tab[i]);
        capas->setContentsMargins(0, 0, 0, 0);
        txtParte[i] = memo(QStringLiteral("txtParte%1").arg(i + 1), tab[i]);
        // No wrapping and both scrollbars always shown, so each part keeps its own line layout.
        txtParte[i]->setLineWrapMode(QPlainTextEdit::NoWrap);
        txtParte[i]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        txtParte[i]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        capas->addWidget(txtParte[i]);
        PageControl1->addTab(tab[i], QStringLiteral("Parte %1").arg(i + 1));
    }
    PageControl1->setCurrentIndex(0);

    Panel4 = tiraTitulo(QStringLiteral("Panel4"), QStringLiteral("Archivos adjuntos"), this);
    lArchivosAdjuntos = new QListWidget(this);
    lArchivosAdjuntos->setObjectName(QStringLiteral("lArchivosAdjuntos"));
    lArchivosAdjuntos->setContextMenuPolicy(Qt::CustomContextMenu);

    actAbrirAdjunto = new QAction(QStringLiteral("Abrir adjunto"), this);
    actAbrirAdjunto->setObjectName(QStringLiteral("actAbrirAdjunto"));
    actAbrirAdjunto->setStatusTip(QStringLiteral("Abre el fichero adjunto seleccionado"));
    actAbrirAdjunto->setToolTip(actAbrirAdjunto->statusTip());
    connect(actAbrirAdjunto, &QAction::triggered, this, &TformVisualizarEmail::actAbrirAdjuntoExecute);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Abriradjunto1 = PopupMenu1->addAction(actAbrirAdjunto->text());
    Abriradjunto1->setObjectName(QStringLiteral("Abriradjunto1"));
    Abriradjunto1->setStatusTip(actAbrirAdjunto->statusTip());
    // The menu item only fires the shared action, so menu and double click end in the same
    // handler.
    connect(Abriradjunto1, &QAction::triggered, actAbrirAdjunto, &QAction::trigger);
    connect(lArchivosAdjuntos, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& p) { PopupMenu1->popup(lArchivosAdjuntos->viewport()->mapToGlobal(p)); });
    // A double click opens too, as the menu would.
    connect(lArchivosAdjuntos, &QListWidget::itemActivated, actAbrirAdjunto, &QAction::trigger);

    Splitter2 = new QSplitter(Qt::Vertical, this);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    Splitter2->addWidget(seccion(Panel1, mDatos, Splitter2));
    Splitter2->addWidget(seccion(Panel2, PageControl1, Splitter2));
    // Extra height goes to the message tabs here, and in Splitter1 to the upper pane, leaving the
    // header and attachments at the sizes set below.
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(Splitter2);
    Splitter1->addWidget(seccion(Panel4, lArchivosAdjuntos, Splitter1));
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);

    bCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    bCerrar->setObjectName(QStringLiteral("bCerrar"));
    bCerrar->setAutoDefault(false);
    connect(bCerrar, &QPushButton::clicked, this, &QDialog::close);

    auto* filaBotones = new QHBoxLayout;
    filaBotones->addStretch(1);
    filaBotones->addWidget(bCerrar);
    auto* capas = new QVBoxLayout(this);
    capas->setContentsMargins(4, 4, 4, 6);
    capas->setSpacing(6);
    capas->addWidget(Splitter1, 1);
    capas->addLayout(filaBotones);

    resize(536, 348);
    // Two text lines, the document margin above and below, plus 4 pixels: with 16-pixel lines and
    // a margin of 4, 32 + 8 + 4 = 44.
    const int alturaDatos = mDatos->fontMetrics().lineSpacing() * 2 + 2 * mDatos->document()->documentMargin() + 4;
    // Together with non-collapsible children, at least one line stays visible however the splitter
    // is dragged.
    mDatos->setMinimumHeight(mDatos->fontMetrics().lineSpacing() + 8);
    Splitter2->setSizes({Panel1->sizeHint().height() + alturaDatos, 200});
    // The attachment pane gets its caption plus three list lines plus 12 pixels.
    Splitter1->setSizes({260, Panel4->sizeHint().height() + lArchivosAdjuntos->fontMetrics().lineSpacing() * 3 + 12});
    // Runs after the defaults above, so a saved size wins over them.
    restaurarTamanoVentana(*this);
    // Centring uses the frame rectangle so the title bar is counted; it is skipped when there is
    // no primary screen.
    if (const QScreen* pantalla = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(pantalla->availableGeometry().center());
        move(r.topLeft());
    }

    // Close box, button and Esc all end here.
    connect(this, &QDialog::finished, this, &TformVisualizarEmail::FormClose);
}

TformVisualizarEmail::~TformVisualizarEmail() = default;

void TformVisualizarEmail::mostrarContenido(const ContenidoVisor& c)
{
    // Parts beyond six are dropped, and each filled tab's caption is upper-cased: with two texts
    // the tabs read "PARTE 1", "PARTE 2", and the other four stay "Parte n".
    for (int i = 0; i < static_cast<int>(c.textos.size()) && i < 6; ++i) {
        txtParte[i]->setPlainText(c.textos[i]);
        PageControl1->setTabText(i, PageControl1->tabText(i).toUpper());
    }
    // Names are appended to the list, not put in place of earlier ones.
    lArchivosAdjuntos->addItems(c.adjuntos);
    // The hint appears only when no names are given but some are hidden: 3 hidden gives "3
    // ficheros adjuntos. Para ver...", 1 gives the singular form.
    if (c.adjuntos.isEmpty() && c.adjuntosOcultos > 0) {
        // Not a dead end: the user learns there are attachments and how to see them.
        auto* pista = new QListWidgetItem(
            QStringLiteral("%1. Para ver sus nombres, marque \"Al visualizar un email mostrar el nombre de los ficheros "
                           "adjuntos\" en Configuración (Opciones generales).")
                .arg(c.adjuntosOcultos == 1 ? QStringLiteral("1 fichero adjunto")
                                            : QStringLiteral("%1 ficheros adjuntos").arg(c.adjuntosOcultos)),
            lArchivosAdjuntos);
        // With no flags the hint cannot be selected, so opening an attachment with it shown finds
        // no selection; the tooltip shows the long text whole.
        pista->setFlags(Qt::NoItemFlags);
        pista->setToolTip(pista->text());
    }
    mDatos->setPlainText(QStringLiteral("De: ") + c.remitente + QLatin1Char('\n') + QStringLiteral("Asunto: ") + c.asunto);
}

void TformVisualizarEmail::showEvent(QShowEvent* e)
{
    // The base handler runs first, and the timer is stopped on every showing, not only the first.
    QDialog::showEvent(e);
    FormShow();
}

void TformVisualizarEmail::FormShow()
{
    principal_.detenerTemporizador();
    bCerrar->setFocus();
}

void TformVisualizarEmail::FormClose()
{
    // The guard keeps a repeated finished signal from saving the size or resuming the timer twice.
    if (cerrado_)
        return;
    cerrado_ = true;
    guardarTamanoVentana(*this);
    reanudarTemporizador(principal_);
}

void TformVisualizarEmail::mostrarDelante()
{
    // Opened from another window, it must not land behind it, nor go behind it on a click there.
    if (QWidget* dueno = parentWidget() ? parentWidget()->window() : nullptr) {
        // winId creates the native window, so windowHandle() exists for setTransientParent.
        winId();
        if (windowHandle() && dueno->windowHandle())
            windowHandle()->setTransientParent(dueno->windowHandle());
    }
    show();
    // After show, raise and activateWindow bring the window to the front and give it the focus.
    raise();
    activateWindow();
}

void TformVisualizarEmail::actAbrirAdjuntoExecute()
{
    const QList<QListWidgetItem*> elegidos = lArchivosAdjuntos->selectedItems();
    const AbridorFicheros& instalado = abridorInstalado();
    // Only the first selected item's text is passed; with no selection the flag is false and the
    // name is empty.
    abrirAdjunto(!elegidos.isEmpty(), elegidos.isEmpty() ? QString() : elegidos.first()->text(),
        instalado ? instalado : AbridorFicheros(abrirConEscritorio));
}
