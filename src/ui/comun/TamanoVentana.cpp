#include "ui/comun/TamanoVentana.h"

#include "core/Configuracion.h"
#include "core/Errores.h"
#include "core/FicheroIni.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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
    // A screen smaller than the one it was left on still shows it whole.
    if (const QScreen* pantalla = QGuiApplication::primaryScreen())
        tamano = tamano.boundedTo(pantalla->availableGeometry().size());
    ventana.resize(tamano);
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
