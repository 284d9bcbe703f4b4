#include "ui/comun/Aplicacion.h"

#include "core/Programa.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTranslator>

namespace {

// The style's focus mark is a faint dotted line or nothing at all; a keyboard user must
// see at a glance which control Tab reached.
class EstiloFocoVisible : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement elemento, const QStyleOption* opcion, QPainter* pintor,
        const QWidget* widget) const override
    {
        if (elemento != PE_FrameFocusRect) {
            QProxyStyle::drawPrimitive(elemento, opcion, pintor, widget);
            return;
        }
        pintor->save();
        pintor->setRenderHint(QPainter::Antialiasing, false);
        pintor->setPen(QPen(opcion->palette.color(QPalette::Highlight), 2));
        pintor->setBrush(Qt::NoBrush);
        pintor->drawRect(opcion->rect.adjusted(1, 1, -1, -1));
        pintor->restore();
    }
};

} // namespace

void prepararAplicacion(QCoreApplication& aplicacion)
{
    QApplication::setApplicationName(nombrePrograma);
    // Window titles are exactly the given captions: no " — Velmoran" added by the desktop.
    QApplication::setApplicationDisplayName(QString(QLatin1String("")));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/iconos/velmoran.png")));
    // The desktop entry the package installs: its name and icon for the window on Wayland.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.velmoran"));
    // Closing a dialog while the main window sits in the tray must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    if (qobject_cast<QApplication*>(&aplicacion))
        QApplication::setStyle(new EstiloFocoVisible(QStyleFactory::create(QApplication::style()->name())));

    // Buttons and texts of Qt's own dialogs (file chooser, text prompt) in Spanish.
    auto* traductor = new QTranslator(&aplicacion);
    if (traductor->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(traductor);
    else
        delete traductor;
}
