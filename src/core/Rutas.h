#pragma once
// @short Where the program finds its files: everything sits beside the executable.

#include <QString>

namespace Rutas {
// Full path of the running executable (or the one a test set).
QString ejecutable();
// Tests point the program at a folder of their own.
void establecerEjecutable(const QString& ruta);
// The executable's folder, with its trailing "/".
QString carpeta();
// The executable's path with its extension replaced by ".INI" (appended when it has none).
QString ficheroIni();
// The embedded database beside the executable: "<executable>.db".
QString ficheroBDLocal();
}
