/*
 * A dialog for rating a message as spam by six criteria: sender address, sender name, subject, IP,
 * attachment and detail. Each criterion is a group with a text box, three radio buttons (Ignorar,
 * Spam, No Spam) and a "contains" box that shows only while Spam is chosen. Construction is driven
 * by a table, so the filas_ array and the named members point at the same widgets.
 * mostrarCalificacion loads a CalificacionEmail into the rows and keeps it. calificacion reads the
 * widgets back over a copy of that kept value. Clasificar rates the edited value, while No es Spam
 * uses the value as it was shown. abrirCalificacionEmail opens the dialog in automatic or
 * interactive mode.
 */
#include "ui/clasificar/TformEMailSpam.h"

#include "ui/comun/EjecutorDialogos.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString pistaContiene = QStringLiteral("Será Spam si contiene el texto especificado sin necesidad de ser exacto");

} // namespace

TformEMailSpam::TformEMailSpam(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("formEMailSpam"));
    setWindowTitle(QStringLiteral("Calificar E-Mail como Spam..."));
    setAttribute(Qt::WA_DeleteOnClose, false); // the opener owns it and destroys it when it closes

    // Captions sit on the frame's top line, as in a compact desktop dialog, so six rows fit.
    setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 3px; margin-top: 0.55em; }"
                                 "QGroupBox::title { subcontrol-origin: margin; left: 7px; padding: 0 3px; }"));
    auto* capas = new QVBoxLayout(this);
    capas->setContentsMargins(8, 4, 8, 8);
    capas->setSpacing(2);

    // The table's order must match both filas_ and CalificacionEmail::filas, because the loop uses
    // the same index i for all three. The loop runs up to filas_.size() and reads definicion[i],
    // so filas_ may have at most these six entries.
    const struct {
        const char* titulo;
        const char* sufijo;
        QLineEdit* TformEMailSpam::*texto;
        QRadioButton* TformEMailSpam::*ignorar;
        QRadioButton* TformEMailSpam::*spam;
        QRadioButton* TformEMailSpam::*noSpam;
        QCheckBox* TformEMailSpam::*contiene;
    } definicion[] = {
        {"Desde (Email) ", "Desde", &TformEMailSpam::txtDesde, &TformEMailSpam::opIgnorarDesde,
            &TformEMailSpam::opCalificarDesde, &TformEMailSpam::opNoSpamDesde, &TformEMailSpam::opExactaDesde},
        {"Desde (Nombre) ", "DesdeNombre", &TformEMailSpam::txtDesdeNombre, &TformEMailSpam::opIgnorarDesdeNombre,
            &TformEMailSpam::opCalificarDesdeNombre, &TformEMailSpam::opNoSpamDesdeNombre,
            &TformEMailSpam::opExactaDesdeNombre},
        {"Asunto ", "Asunto", &TformEMailSpam::txtAsunto, &TformEMailSpam::opIgnorarAsunto,
            &TformEMailSpam::opCalificarAsunto, &TformEMailSpam::opNoSpamAsunto, &TformEMailSpam::opExactaAsunto},
        {"IP ", "IP", &TformEMailSpam::txtIP, &TformEMailSpam::opIgnorarIP, &TformEMailSpam::opCalificarIP,
            &TformEMailSpam::opNoSpamIP, &TformEMailSpam::opExactaIP},
        {"Adjunto ", "Adjunto", &TformEMailSpam::txtAdjunto, &TformEMailSpam::opIgnorarAdjunto,
            &TformEMailSpam::opCalificarAdjunto, &TformEMailSpam::opNoSpamAdjunto, &TformEMailSpam::opExactaAdjunto},
        {"Detalle ", "Detalle", &TformEMailSpam::txtDetalle, &TformEMailSpam::opIgnorarDetalle,
            &TformEMailSpam::opCalificarDetalle, &TformEMailSpam::opNoSpamDetalle, &TformEMailSpam::opExactaDetalle},
    };

    // A default CalificacionEmail supplies the initial state of each "contains" box.
    const CalificacionEmail inicial;
    for (size_t i = 0; i < filas_.size(); ++i) {
        const auto& d = definicion[i];
        // The suffix builds the object names, for example "Desde" gives "txtDesde" and
        // "opCalificarDesde".
        const QString sufijo = QLatin1String(d.sufijo);
        Fila& f = filas_[i];
        f.grupo = new QGroupBox(QString::fromUtf8(d.titulo), this);
        f.grupo->setObjectName(QStringLiteral("grupo") + sufijo);
        f.texto = new QLineEdit(f.grupo);
        f.texto->setObjectName(QStringLiteral("txt") + sufijo);
        f.ignorar = new QRadioButton(QStringLiteral("Ignorar"), f.grupo);
        f.ignorar->setObjectName(QStringLiteral("opIgnorar") + sufijo);
        f.spam = new QRadioButton(QStringLiteral("Spam"), f.grupo);
        f.spam->setObjectName(QStringLiteral("opCalificar") + sufijo);
        f.noSpam = new QRadioButton(QStringLiteral("No Spam"), f.grupo);
        f.noSpam->setObjectName(QStringLiteral("opNoSpam") + sufijo);
        f.contiene = new QCheckBox(QStringLiteral("C"), f.grupo);
        f.contiene->setObjectName(QStringLiteral("opExacta") + sufijo);
        f.contiene->setToolTip(pistaContiene);
        f.contiene->setChecked(inicial.filas[i].contiene);
        // Spam is checked by default. The three radio buttons share one group box as parent, so
        // they exclude each other, while buttons in other groups stay independent.
        f.spam->setChecked(true);
        // Member pointers from the table store the same widget in its named field, so the named
        // fields and filas_[i] always agree.
        this->*(d.texto) = f.texto;
        this->*(d.ignorar) = f.ignorar;
        this->*(d.spam) = f.spam;
        this->*(d.noSpam) = f.noSpam;
        this->*(d.contiene) = f.contiene;

        auto* rejilla = new QGridLayout(f.grupo);
        rejilla->setContentsMargins(7, 6, 7, 3);
        rejilla->setHorizontalSpacing(10);
        rejilla->setVerticalSpacing(4);
        rejilla->addWidget(f.texto, 0, 0);
        rejilla->addWidget(f.ignorar, 0, 1);
        rejilla->addWidget(f.spam, 0, 2);
        rejilla->addWidget(f.noSpam, 0, 3);
        // The box keeps its place while hidden, so the row does not jump.
        auto* hueco = new QWidget(f.grupo);
        auto* capaHueco = new QHBoxLayout(hueco);
        capaHueco->setContentsMargins(0, 0, 0, 0);
        capaHueco->addWidget(f.contiene);
        // The holder widget is fixed to the box's hinted width, so hiding the box leaves an empty
        // space instead of shifting the row.
        hueco->setFixedWidth(f.contiene->sizeHint().width());
        rejilla->addWidget(hueco, 0, 4);
        rejilla->setColumnStretch(0, 1);

        for (QRadioButton* b : {f.ignorar, f.spam, f.noSpam})
            connect(b, &QRadioButton::toggled, this, [this, i] { mostrarContiene(filas_[i]); });
        capas->addWidget(f.grupo);
    }

    // The stored header, for reading only; what is classified is the edit box above.
    Fila& detalle = filas_[CalificacionEmail::Detalle];
    txtDetalleEx = new QPlainTextEdit(detalle.grupo);
    txtDetalleEx->setObjectName(QStringLiteral("txtDetalleEx"));
    txtDetalleEx->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtDetalleEx->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDetalleEx->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDetalleEx->setFixedHeight(54);
    lDetalleEx = new QLabel(
        QStringLiteral("Detalle del email, sólo a título informativo, lo que buscará será lo que se coloque en \"Detalle\" (arriba)"),
        detalle.grupo);
    lDetalleEx->setObjectName(QStringLiteral("lDetalleEx"));
    lDetalleEx->setWordWrap(true);
    lDetalleEx->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lDetalleEx->setStyleSheet(QStringLiteral("color: #800000;"));
    // The group's layout is the QGridLayout created in the loop. Row 1 puts the read-only header
    // under the edit box, and the label spans columns 1 to 4.
    auto* rejillaDetalle = static_cast<QGridLayout*>(detalle.grupo->layout());
    rejillaDetalle->addWidget(txtDetalleEx, 1, 0);
    rejillaDetalle->addWidget(lDetalleEx, 1, 1, 1, 4);

    auto* botonesTodos = new QHBoxLayout;
    botonesTodos->setSpacing(4);
    const auto pequeno = [this](const char* nombre, const char* texto, const QString& pista) {
        auto* b = new QPushButton(QString::fromUtf8(texto), this);
        b->setObjectName(QLatin1String(nombre));
        b->setToolTip(pista);
        b->setAutoDefault(false);
        // Each small button is 24 pixels narrower than its hint but at least 46. For a hint of 80,
        // the width is 56.
        b->setFixedWidth(std::max(46, b->sizeHint().width() - 24));
        return b;
    };
    bIT = pequeno("bIT", "&I.T.", QStringLiteral("Ignora todos los criterios"));
    bST = pequeno("bST", "&S.T.", QStringLiteral("Marta todos los criterios como Spam"));
    bNT = pequeno("bNT", "&N.T.", QStringLiteral("Marta todos los criterios como no Spam"));
    // Each box is inverted on its own, so mixed states stay mixed, only swapped.
    Button1 = pequeno("Button1", "&C.T.", QStringLiteral("Marcar/Desmarcar todos los criterios como no \"Contiene\""));
    for (QPushButton* b : {bIT, bST, bNT, Button1})
        botonesTodos->addWidget(b);
    botonesTodos->addStretch(1);
    capas->addLayout(botonesTodos);

    auto* linea = new QFrame(this);
    linea->setObjectName(QStringLiteral("Panel1"));
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);
    capas->addWidget(linea);

    auto* botones = new QHBoxLayout;
    bCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    bCancelar->setObjectName(QStringLiteral("bCancelar"));
    bCancelar->setAutoDefault(false);
    bCalificar = new QPushButton(QStringLiteral("Clasificar"), this);
    bCalificar->setObjectName(QStringLiteral("bCalificar"));
    bCalificar->setDefault(true);
    bNoEsSpam = new QPushButton(QStringLiteral("No es Spam"), this);
    bNoEsSpam->setObjectName(QStringLiteral("bNoEsSpam"));
    bNoEsSpam->setAutoDefault(false);
    bNoEsSpam->setToolTip(QStringLiteral("Enseña a la puntuación que este email no es Spam (no cambia los criterios)"));
    for (QPushButton* b : {bCancelar, bNoEsSpam, bCalificar})
        b->setMinimumWidth(90);
    botones->addWidget(bCancelar);
    botones->addStretch(1);
    botones->addWidget(bNoEsSpam);
    botones->addWidget(bCalificar);
    capas->addLayout(botones);

    connect(bIT, &QPushButton::clicked, this, &TformEMailSpam::bITClick);
    connect(bST, &QPushButton::clicked, this, &TformEMailSpam::bSTClick);
    connect(bNT, &QPushButton::clicked, this, &TformEMailSpam::bNTClick);
    connect(Button1, &QPushButton::clicked, this, &TformEMailSpam::Button1Click);
    connect(bCancelar, &QPushButton::clicked, this, &TformEMailSpam::bCancelarClick);
    connect(bCalificar, &QPushButton::clicked, this, &TformEMailSpam::bCalificarClick);
    connect(bNoEsSpam, &QPushButton::clicked, this, &TformEMailSpam::bNoEsSpamClick);

    // The layout's own needs win if a large system font would not fit in the usual size.
    const QSize minimo = capas->totalMinimumSize();
    // For example, if the layout needs 600 by 350, the dialog is fixed at 600 by 374.
    setFixedSize(std::max(547, minimo.width()), std::max(374, minimo.height()));
}

void TformEMailSpam::mostrarContiene(Fila& f)
{
    // The "contains" box matters only for a Spam choice, so it is hidden otherwise.
    f.contiene->setVisible(f.spam->isChecked());
}

void TformEMailSpam::elegir(Fila& f, EleccionCalificacion e)
{
    QRadioButton* b = e == EleccionCalificacion::Ignorar ? f.ignorar
        : e == EleccionCalificacion::Spam                 ? f.spam
                                                          : f.noSpam;
    b->setChecked(true);
    mostrarContiene(f);
}

void TformEMailSpam::mostrarCalificacion(const CalificacionEmail& c)
{
    // Kept whole, so its fields that have no widget, such as the message, survive into
    // calificacion() and noEsSpam().
    mostrada_ = c;
    // Typed by hand, there is no message to learn from.
    bNoEsSpam->setEnabled(c.tieneMensaje());
    for (size_t i = 0; i < filas_.size(); ++i) {
        filas_[i].texto->setText(c.filas[i].texto);
        filas_[i].texto->setCursorPosition(0); // a long value shows its beginning
        filas_[i].contiene->setChecked(c.filas[i].contiene);
        // elegir runs after the "contains" box is set, and it also sets the box's visibility for
        // the chosen button.
        elegir(filas_[i], c.filas[i].eleccion);
    }
    txtDetalleEx->setPlainText(c.detalleEx);
}

CalificacionEmail TformEMailSpam::calificacion() const
{
    // The copy starts from the shown value, so fields without a widget carry over unchanged.
    CalificacionEmail c = mostrada_;
    for (size_t i = 0; i < filas_.size(); ++i) {
        const Fila& f = filas_[i];
        c.filas[i].texto = f.texto->text();
        c.filas[i].contiene = f.contiene->isChecked();
        // If no radio button is checked, the row counts as Ignorar.
        c.filas[i].eleccion = f.spam->isChecked() ? EleccionCalificacion::Spam
            : f.noSpam->isChecked()               ? EleccionCalificacion::NoSpam
                                                  : EleccionCalificacion::Ignorar;
    }
    c.detalleEx = txtDetalleEx->toPlainText();
    return c;
}

void TformEMailSpam::FormShow()
{
    // In automatic mode, the dialog classifies with the values just loaded, without waiting for
    // the user.
    if (modo_ == ModoCalificacion::Automatico)
        bCalificarClick();
}

void TformEMailSpam::bCalificarClick()
{
    resultado_ = calificacion().calificar();
    accept();
}

void TformEMailSpam::bNoEsSpamClick()
{
    // This uses the value as it was shown, so criteria edited in the dialog are dropped.
    resultado_ = mostrada_.noEsSpam();
    accept();
}

void TformEMailSpam::bCancelarClick()
{
    reject();
}

void TformEMailSpam::bITClick()
{
    for (Fila& f : filas_)
        elegir(f, EleccionCalificacion::Ignorar);
}

void TformEMailSpam::bSTClick()
{
    for (Fila& f : filas_)
        elegir(f, EleccionCalificacion::Spam);
}

void TformEMailSpam::bNTClick()
{
    for (Fila& f : filas_)
        elegir(f, EleccionCalificacion::NoSpam);
}

void TformEMailSpam::Button1Click()
{
    // Button1Click inverts each box separately, so it does not set all boxes to one value.
    for (Fila& f : filas_)
        f.contiene->setChecked(!f.contiene->isChecked());
}

ResultadoCalificacion abrirCalificacionEmail(QWidget* padre, const QVariantMap& recibido, ModoCalificacion modo)
{
    // The callback gets the CalificacionEmail to show, and the dialog's result becomes the
    // function's result.
    return abrirCalificacionEmail(recibido, modo, [padre, modo](CalificacionEmail& c) {
        // The dialog lives on the stack and is destroyed when the callback returns, which is why
        // WA_DeleteOnClose is off.
        TformEMailSpam f(padre);
        f.establecerModo(modo);
        f.mostrarCalificacion(c);
        if (modo == ModoCalificacion::Automatico) {
            // Seen for a moment: it classifies as soon as it is shown, and closes.
            f.show();
            // FormShow is called directly. It classifies and calls accept(), which hides the
            // dialog before f goes out of scope.
            f.FormShow();
        } else {
            ejecutarDialogo(f);
        }
        return f.resultado();
    });
}
