#pragma once
// @short What the application object needs before the first window: names, icon, Spanish texts.

class QCoreApplication;

// Names, icon, the Qt dialogs' own texts in Spanish (when the translation is installed),
// and the program staying alive while the main window sits in the tray.
void prepararAplicacion(QCoreApplication& aplicacion);
