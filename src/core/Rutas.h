#pragma once
// @short Where the program finds its files: beside the executable, or in the user's folders when it is installed.
//
// A copy in a folder its user can write (built, unpacked) keeps everything beside the
// executable. An installed copy (a folder the user cannot write, or anything under /usr,
// which nobody writes at run time, root included) keeps the settings in
// $XDG_CONFIG_HOME/velmoran/ and the database, Papelera and attachments in
// $XDG_DATA_HOME/velmoran/; a settings file beside it, put there by an administrator,
// gives the defaults for every key the user's own file does not have. The paths are worked
// out again at every call.

#include <QString>
#include <functional>

namespace Rutas {
// Full path of the running executable (or the one a test set).
QString ejecutable();
// Tests point the program at a folder of their own.
void establecerEjecutable(const QString& ruta);
// Tests decide whether a folder counts as writable (root writes through permission bits);
// an empty function brings back the system's answer (access(2) with W_OK).
void establecerComprobacionEscritura(std::function<bool(const QString& carpeta)> comprobacion);

// The executable's folder, with its trailing "/".
QString carpetaEjecutable();
// True when the files go to the user's folders instead of beside the executable.
bool instalado();
// Where the program keeps its data, with a trailing "/": the database, the Papelera, the
// attachments and the scripts it writes. The executable's folder, or $XDG_DATA_HOME/velmoran/.
QString carpeta();
// The settings file the program reads and writes: the executable's path with its extension
// replaced by ".INI" (appended when it has none), or that name in $XDG_CONFIG_HOME/velmoran/.
QString ficheroIni();
// An installed program's settings file beside the executable: read, never written, for the
// keys the user's file lacks. Empty when the program's files are beside it.
QString ficheroIniAdministrador();
// The embedded database: "<executable name>.db" in carpeta().
QString ficheroBDLocal();
// True when ruta names the embedded database or one of SQLite's files beside it (-wal, -shm,
// -journal), also through links: files nothing but SQLite may open. Looks at names only.
bool esFicheroBDLocal(const QString& ruta);
// True when carpeta is the folder that holds the embedded database.
bool esCarpetaBDLocal(const QString& carpeta);
// The new-mail sound "aviso.wav": the user's in carpeta(), else one beside the executable.
// Empty when there is none.
QString ficheroAviso();
// Creates the installed program's folders (owner only, 0700) when missing; nothing for a
// copy whose files sit beside it. Raises ErrorFichero naming the folder that could not be made.
void crearCarpetas();
// Lines saying where the files are, for --help and the About window.
QString descripcion();
}
