#include "ui/comun/Aplicacion.h"

#include "core/Programa.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void prepararAplicacion(QCoreApplication& aplicacion)
{
    QApplication::setApplicationName(nombrePrograma);
    // Window titles are exactly the given captions: no " — Velmoran" added by the desktop.
    QApplication::setApplicationDisplayName(QString(QLatin1String("")));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/iconos/velmoran.png")));
    // Closing a dialog while the main window sits in the tray must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // Buttons and texts of Qt's own dialogs (file chooser, text prompt) in Spanish.
    auto* traductor = new QTranslator(&aplicacion);
    if (traductor->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(traductor);
    else
        delete traductor;
}
