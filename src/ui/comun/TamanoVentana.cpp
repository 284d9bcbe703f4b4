#include "ui/comun/TamanoVentana.h"

#include "core/Configuracion.h"
#include "core/Errores.h"
#include "core/FicheroIni.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// The frame the desktop puts around a window: the window's own once shown, else that of
// its owner or of another window of the program.
QMargins marcoVentana(const QWidget& ventana)
{
    const auto marco = [](const QWidget* w) {
        const QRect dentro = w->geometry();
        const QRect fuera = w->frameGeometry();
        return QMargins(dentro.left() - fuera.left(), dentro.top() - fuera.top(), fuera.right() - dentro.right(),
            fuera.bottom() - dentro.bottom());
    };
    if (ventana.isVisible())
        return marco(&ventana);
    if (const QWidget* dueno = ventana.parentWidget(); dueno && dueno->window()->isVisible())
        return marco(dueno->window());
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != &ventana)
            return marco(w);
    return {};
}

const QString nombreVigilante = QStringLiteral("vigilanteMarco");

// Once the window is shown, moves it so that its frame lies on the screen.
class VigilanteMarco : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objeto, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { llevarAPantalla(*static_cast<QWidget*>(parent())); });
        return QObject::eventFilter(objeto, e);
    }

private:
    static void llevarAPantalla(QWidget& w)
    {
        const QScreen* pantalla = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
        if (!pantalla || w.isMaximized() || w.isFullScreen())
            return;
        const QRect disponible = pantalla->availableGeometry();
        const QRect fuera = w.frameGeometry();
        QPoint esquina = fuera.topLeft();
        esquina.setX(std::clamp(esquina.x(), disponible.left(), std::max(disponible.left(), disponible.right() - fuera.width() + 1)));
        esquina.setY(std::clamp(esquina.y(), disponible.top(), std::max(disponible.top(), disponible.bottom() - fuera.height() + 1)));
        if (esquina != fuera.topLeft())
            w.move(esquina); // move() places the frame's corner
    }
};

} // namespace

void restaurarTamanoVentana(QWidget& ventana)
{
    const QStringList partes = leerINICadena(Seccion::ventanas, ventana.objectName(), {}).split(QLatin1Char('x'));
    if (partes.size() != 2)
        return;
    bool anchoBien = false;
    bool altoBien = false;
    QSize tamano(partes[0].trimmed().toInt(&anchoBien), partes[1].trimmed().toInt(&altoBien));
    if (!anchoBien || !altoBien || tamano.width() < 100 || tamano.height() < 80)
        return;
    // A screen smaller than the one it was left on still shows it whole, title bar and
    // borders included.
    if (const QScreen* pantalla = QGuiApplication::primaryScreen()) {
        const QMargins marco = marcoVentana(ventana);
        tamano = tamano.boundedTo(pantalla->availableGeometry().marginsRemoved(marco).size());
    }
    ventana.resize(tamano);
    // Placed by the desktop or over its owner, its frame may still start off the screen.
    if (!ventana.findChild<QObject*>(nombreVigilante, Qt::FindDirectChildrenOnly)) {
        auto* vigilante = new VigilanteMarco(&ventana);
        vigilante->setObjectName(nombreVigilante);
        ventana.installEventFilter(vigilante);
    }
}

void guardarTamanoVentana(const QWidget& ventana)
{
    const QSize tamano = ventana.isMaximized() || ventana.isFullScreen() ? ventana.normalGeometry().size() : ventana.size();
    if (!tamano.isValid())
        return;
    try {
        escribirINICadena(Seccion::ventanas, ventana.objectName(), QStringLiteral("%1x%2").arg(tamano.width()).arg(tamano.height()));
    } catch (const ErrorFicheroIni& e) {
        // Only the size is lost; the window closes as asked.
        qWarning("%s", qPrintable(e.mensaje()));
    }
}
