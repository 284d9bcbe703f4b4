/*
 * Builds the About dialog: a painted banner, name, version, a read-only description, the program's
 * folders and the web address. EtiquetaEnlace is a QLabel that emits pulsada when a left-button
 * press is released inside it; the banner and the address label both use it to open the address
 * through abrirWeb. BannerVelmoran paints the whole banner itself at fixed coordinates. The
 * constructor measures the description lines and sizes the dialog so each line fits without
 * wrapping.
 */
#include "ui/principal/TformAcercaDe.h"

#include "core/Programa.h"
#include "core/Rutas.h"

#include <QDesktopServices>
#include <QTextDocument>
#include <QFrame>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

// Built once as "Versión " followed by versionPrograma.
const QString TformAcercaDe::version = QStringLiteral("Versión ") + versionPrograma;

void EtiquetaEnlace::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    // Releasing outside the label cancels, as on a button, so a press dragged away opens nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT pulsada();
}

BannerVelmoran::BannerVelmoran(QWidget* parent)
    : EtiquetaEnlace(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void BannerVelmoran::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // The gradient runs left to right across the full width.
    QLinearGradient fondo(r.topLeft(), r.topRight());
    fondo.setColorAt(0, QColor(0x12, 0x2b, 0x52));
    fondo.setColorAt(1, QColor(0x1f, 0x7a, 0x8c));
    p.fillRect(r, fondo);

    // Soft waves across the banner.
    p.setPen(Qt::NoPen);
    // Each wave is closed down to the bottom edge and filled translucent white, so the three
    // layers overlap; with i = 0 the curve starts at 55% of the height with alpha 18, and with i =
    // 2 at 85% with alpha 34.
    for (int i = 0; i < 3; ++i) {
        QPainterPath ola;
        const double y = r.height() * (0.55 + 0.15 * i);
        ola.moveTo(0, y);
        ola.cubicTo(r.width() * 0.3, y - 30, r.width() * 0.6, y + 30, r.width(), y - 10);
        ola.lineTo(r.width(), r.height());
        ola.lineTo(0, r.height());
        ola.closeSubpath();
        p.setBrush(QColor(255, 255, 255, 18 + 8 * i));
        p.drawPath(ola);
    }

    // An envelope with a shield: mail that has been checked.
    const QRectF sobre(28, 24, 82, 56);
    p.setBrush(QColor(0xf4, 0xf6, 0xf8));
    p.setPen(QPen(QColor(0x0c, 0x1d, 0x38), 2));
    p.drawRoundedRect(sobre, 5, 5);
    QPainterPath solapa;
    solapa.moveTo(sobre.topLeft() + QPointF(3, 3));
    // The flap is a V whose point is 32 pixels below the envelope's top.
    solapa.lineTo(sobre.center().x(), sobre.top() + 32);
    solapa.lineTo(sobre.topRight() + QPointF(-3, 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(solapa);
    QPainterPath escudo;
    // The shield is centred near the envelope's lower right corner at (106, 74) and reaches x 90
    // to 122 and y 54 to 90, overlapping the envelope's edge.
    const QPointF c(sobre.right() - 4, sobre.bottom() - 6);
    escudo.moveTo(c + QPointF(0, -20));
    escudo.lineTo(c + QPointF(16, -14));
    escudo.cubicTo(c + QPointF(16, 4), c + QPointF(6, 12), c + QPointF(0, 16));
    escudo.cubicTo(c + QPointF(-6, 12), c + QPointF(-16, 4), c + QPointF(-16, -14));
    escudo.closeSubpath();
    p.setBrush(QColor(0x2e, 0xa0, 0x4b));
    p.setPen(QPen(Qt::white, 2));
    p.drawPath(escudo);
    QPainterPath marca;
    // A white check mark drawn inside the shield.
    marca.moveTo(c + QPointF(-7, -1));
    marca.lineTo(c + QPointF(-2, 5));
    marca.lineTo(c + QPointF(8, -8));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(marca);

    QFont titulo(QStringLiteral("Arial"));
    titulo.setPixelSize(38);
    titulo.setBold(true);
    p.setFont(titulo);
    p.setPen(Qt::white);
    // The title starts at x 150, to the right of the emblem, which ends at x 122.
    p.drawText(QRectF(150, 14, r.width() - 160, 48), Qt::AlignLeft | Qt::AlignVCenter, nombrePrograma);
    QFont lema(QStringLiteral("Arial"));
    lema.setPixelSize(15);
    p.setFont(lema);
    p.setPen(QColor(0xd8, 0xec, 0xf2));
    p.drawText(QRectF(152, 60, r.width() - 160, 24), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Comprobador de correo y filtro de spam"));
}

TformAcercaDe::TformAcercaDe(QWidget* parent)
    : QDialog(parent)
    , imgBanner(new BannerVelmoran(this))
    , lNombre(new QLabel(nombrePrograma, this))
    , lVersion(new QLabel(version, this))
    , mDescripcion(new QPlainTextEdit(this))
    , lWeb(new EtiquetaEnlace(direccionWeb, this))
    , bAceptar(new QPushButton(QStringLiteral("&Aceptar"), this))
    , lCarpetas(new QLabel(Rutas::descripcion(), this))
{
    setObjectName(QStringLiteral("formAcercaDe"));
    setWindowTitle(QStringLiteral("Acerca de..."));
    setSizeGripEnabled(false);

    imgBanner->setObjectName(QStringLiteral("imgBanner"));
    // The banner's drawing uses fixed coordinates, so its height is fixed to match.
    imgBanner->setFixedHeight(105);
    lNombre->setObjectName(QStringLiteral("lNombre"));
    QFont fNombre(QStringLiteral("Arial"));
    fNombre.setPointSize(14);
    fNombre.setBold(true);
    lNombre->setFont(fNombre);
    lNombre->setStyleSheet(QStringLiteral("color: #0000ff;"));
    lVersion->setObjectName(QStringLiteral("lVersion"));
    mDescripcion->setObjectName(QStringLiteral("mDescripcion"));
    mDescripcion->setReadOnly(true);
    mDescripcion->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    const QStringList lineas{
        QStringLiteral("Comprueba si existen mensajes de correo electrónico nuevos en la cuenta especificada, si existen emite un "),
        QStringLiteral("sonido o muestra un aviso. También admite la posibilidad de visulizar los e-mail recibidos. Se puede minimizar en "),
        QStringLiteral("la barra de notificación para que no ocupe espacio en la barra de tareas. Admite la posibilidad de comprobar si los "),
        QStringLiteral("E-Mail llevan fichero adjunto y devuelve los nombres de los ficheros adjuntos de cada E-Mail. Se puede "),
        QStringLiteral("configurar para eliminar correo basura (Spam) según la dirección de e-mail del emisor, el texto del asunto, el "),
        QStringLiteral("nombre del fichero adjunto o la dirección IP del servidor. No necesita instalación."),
    };
    // Each line was written to fill one row of the box: the window grows until they all do,
    // in the desktop's own readable size.
    mDescripcion->setLineWrapMode(QPlainTextEdit::NoWrap);
    mDescripcion->setPlainText(lineas.join(QLatin1Char('\n')));
    // Measurement uses the edit box's own font, the font the text is shown in.
    const QFontMetrics medida(mDescripcion->font());
    int ancho = 0;
    for (const QString& l : lineas)
        ancho = std::max(ancho, medida.horizontalAdvance(l.trimmed()));
    // The 24 matches the body's left and right margins of 12 each; with a frame of 1 and a
    // document margin of 4 the total is 24 + 2 + 8 + 8 = 42.
    const int margenes = 24 + 2 * mDescripcion->frameWidth() + 2 * static_cast<int>(mDescripcion->document()->documentMargin()) + 8;
    // With a line spacing of 16, frame 1 and document margin 4, six lines give 96 + 2 + 8 + 4 =
    // 110 pixels.
    const int altoTexto = static_cast<int>(lineas.size()) * medida.lineSpacing() + 2 * mDescripcion->frameWidth()
        + 2 * static_cast<int>(mDescripcion->document()->documentMargin()) + 4;
    mDescripcion->setMinimumHeight(altoTexto);
    // The box is sized to its text, so scroll bars are turned off.
    mDescripcion->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mDescripcion->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The width is never below 552, even when the lines measure narrower.
    setMinimumWidth(std::max(552, ancho + margenes));
    lWeb->setObjectName(QStringLiteral("lWeb"));
    lWeb->setStyleSheet(QStringLiteral("color: #0000ff;"));
    lWeb->setCursor(Qt::PointingHandCursor);
    lCarpetas->setObjectName(QStringLiteral("lCarpetas"));
    // The folder paths can be selected, so they can be copied.
    lCarpetas->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lCarpetas->setWordWrap(true);
    bAceptar->setObjectName(QStringLiteral("bAceptar"));
    // As the default button, Aceptar is pressed by Enter.
    bAceptar->setDefault(true);
    connect(bAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(lWeb, &EtiquetaEnlace::pulsada, this, &TformAcercaDe::abrirWeb);
    connect(imgBanner, &EtiquetaEnlace::pulsada, this, &TformAcercaDe::abrirWeb);

    auto* linea = new QFrame(this);
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);

    auto* capas = new QVBoxLayout(this);
    capas->setContentsMargins(0, 0, 0, 8);
    capas->setSpacing(4);
    capas->addWidget(imgBanner);
    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(12, 4, 12, 0);
    cuerpo->setSpacing(4);
    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(lNombre);
    cabecera->addStretch(1);
    cabecera->addWidget(lVersion, 0, Qt::AlignBottom);
    cuerpo->addLayout(cabecera);
    cuerpo->addWidget(mDescripcion, 1);
    cuerpo->addWidget(lCarpetas);
    cuerpo->addWidget(lWeb);
    cuerpo->addWidget(linea);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(bAceptar);
    cuerpo->addLayout(botones);
    capas->addLayout(cuerpo, 1);
    // The height is the layout's size hint, or 342 if that is larger.
    resize(std::max(552, minimumWidth()), std::max(342, sizeHint().height()));
}

void TformAcercaDe::abrirWeb()
{
    // The label's text is the address that is opened.
    QDesktopServices::openUrl(QUrl(lWeb->text()));
}
