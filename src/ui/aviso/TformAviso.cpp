/*
 * A notice window that shows how many messages are unread and who sent them, with a link to the
 * web address. Only the most recently built notice is tracked, through a guarded pointer that
 * turns null once the window is deleted on close. Showing the notice stops the check timer and
 * sets the check's label to 10. Closing it restarts the timer when the settings allow and sets the
 * label back to 0. mostrarAviso reuses the tracked notice only while that label is non-zero;
 * otherwise it builds a new one. reproducirSonidoAviso plays a looped sound and stops it after
 * half a second.
 */
#include "ui/aviso/TformAviso.h"

#include "check/InterfazComprobacion.h"
#include "core/Configuracion.h"
#include "core/Programa.h"
#include "core/Rutas.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Deleting the notice (WA_DeleteOnClose) nulls this pointer, so abierto() then returns null.
QPointer<TformAviso> avisoAbierto;
}

TformAviso::TformAviso(InterfazComprobacion& principal, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
    , lAviso(new QLabel(this))
    , LWEB(new QLabel(this))
    , Button1(new QPushButton(QStringLiteral("&Cerrar"), this))
    , mEmail(new QPlainTextEdit(this))
    , principal_(principal)
{
    setObjectName(QStringLiteral("formAviso"));
    setWindowTitle(QStringLiteral("Aviso de E-Mail"));
    setWindowIcon(QIcon(QStringLiteral(":/resources/iconos/aviso.svg")));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(439, 123);

    lAviso->setObjectName(QStringLiteral("lAviso"));
    lAviso->setAlignment(Qt::AlignCenter);
    lAviso->setFixedHeight(19);
    QFont fuente(QStringLiteral("Arial"));
    fuente.setPixelSize(13);
    fuente.setBold(true);
    lAviso->setFont(fuente);
    lAviso->setStyleSheet(QStringLiteral("color: maroon;"));

    LWEB->setObjectName(QStringLiteral("LWEB"));
    LWEB->setText(direccionWeb);
    LWEB->setStyleSheet(QStringLiteral("color: blue;"));
    LWEB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LWEB->setCursor(Qt::PointingHandCursor);
    LWEB->installEventFilter(this);

    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(81, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::close);

    mEmail->setObjectName(QStringLiteral("mEmail"));
    mEmail->setReadOnly(true);
    mEmail->setFixedHeight(64);
    mEmail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mEmail->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* fila = new QHBoxLayout;
    fila->addWidget(LWEB, 1);
    fila->addWidget(Button1);
    auto* principalLayout = new QVBoxLayout(this);
    principalLayout->setContentsMargins(0, 4, 0, 0);
    principalLayout->setSpacing(2);
    principalLayout->addWidget(lAviso);
    auto* margen = new QVBoxLayout;
    margen->setContentsMargins(8, 0, 8, 0);
    margen->addLayout(fila);
    principalLayout->addLayout(margen);
    principalLayout->addWidget(mEmail);

    // Close box, button, Enter and Escape all end here.
    connect(this, &QDialog::finished, this, &TformAviso::FormClose);
    // A newer notice replaces this record; the one recorded before is not closed here.
    avisoAbierto = this;
}

TformAviso::~TformAviso() = default;

TformAviso* TformAviso::abierto()
{
    return avisoAbierto.data();
}

void TformAviso::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TformAviso::FormShow()
{
    principal_.detenerTemporizador();
    // A non-zero label is what mostrarAviso tests to reuse this notice instead of building
    // another.
    principal_.establecerEtiqueta(10);
}

void TformAviso::FormClose()
{
    // cerrado_ makes the timer restore and label reset run at most once per notice, even if
    // finished is emitted again.
    if (cerrado_)
        return;
    cerrado_ = true;
    // An interval of 0, or no check at start, leaves the timer stopped after the notice closes.
    if (configuracion.intervaloMinutos != 0 && configuracion.comprobarAlInicio)
        principal_.iniciarTemporizador();
    principal_.establecerEtiqueta(0);
}

void TformAviso::LWEBClick()
{
    QDesktopServices::openUrl(QUrl(direccionWeb));
}

bool TformAviso::eventFilter(QObject* objeto, QEvent* e)
{
    // The click acts on release, and the event is consumed so the label gets nothing further.
    if (objeto == LWEB && e->type() == QEvent::MouseButtonRelease) {
        LWEBClick();
        return true;
    }
    return QDialog::eventFilter(objeto, e);
}

void mostrarAviso(InterfazComprobacion& principal, QWidget* ventanaPrincipal, int numeroEmails)
{
    // A label of 0 means the last notice has closed, so no stale pointer is reused even if one
    // were still set.
    TformAviso* aviso = principal.etiqueta() != 0 ? TformAviso::abierto() : nullptr;
    if (!aviso) {
        aviso = new TformAviso(principal, ventanaPrincipal);
        aviso->show();
    }
    // A reused notice gets its count and sender list overwritten here, not appended to.
    aviso->lAviso->setText(QStringLiteral("Tiene %1 E-Mail sin leer.").arg(numeroEmails));
    aviso->lAviso->repaint();
    aviso->mEmail->setPlainText(principal.remitentes().join(QLatin1Char('\n')));
    principal.restaurarVentana();
    aviso->repaint();
    aviso->show();
}

void reproducirSonidoAviso()
{
    const QString ruta = Rutas::ficheroAviso();
    if (ruta.isEmpty())
        return;
    // Half a second, a longer file cut off, a shorter one repeated, while the window goes
    // on; a sound still playing is not started again.
    static QPointer<QSoundEffect> sonando;
    // The static pointer turns null once deleteLater has run, so another sound can start after the
    // half second.
    if (sonando)
        return;
    auto* sonido = new QSoundEffect(QCoreApplication::instance());
    sonando = sonido;
    sonido->setSource(QUrl::fromLocalFile(ruta));
    sonido->setLoopCount(QSoundEffect::Infinite);
    sonido->play();
    // The timer is tied to the sound object. Stopping at 500 ms cuts a longer file, and the
    // infinite loop count repeats a shorter one until then.
    QTimer::singleShot(500, sonido, [sonido] {
        sonido->stop();
        sonido->deleteLater();
    });
}
