#pragma once
// @short The settings file: one open per read or write, nothing cached, every other line kept.

#include <QString>
#include <optional>

namespace FicheroIni {
// The value of a key, or nothing when the file, section or key is missing.
// Blanks around the value and one pair of enclosing quotes are dropped.
std::optional<QString> leer(const QString& ruta, const QString& seccion, const QString& clave);
// Creates the file (owner-only access), the section or the key when missing and
// replaces the value; every other line stays as it was. Raises ErrorFicheroIni
// "Unable to write to %s".
void escribir(const QString& ruta, const QString& seccion, const QString& clave, const QString& valor);
// Bytes of a settings file as text: UTF-8, or Windows-1252 when not valid UTF-8.
QString decodificar(const QByteArray& bytes);
}

// The six accessors over the program's settings file (Rutas::ficheroIni()). Writes go to
// that file only; a key it lacks is read from Rutas::ficheroIniAdministrador() when there is one.
bool leerINIBooleano(const QString& seccion, const QString& clave, bool defecto);
int leerINIEntero(const QString& seccion, const QString& clave, int defecto);
QString leerINICadena(const QString& seccion, const QString& clave, const QString& defecto);
void escribirINIBooleano(const QString& seccion, const QString& clave, bool valor);
void escribirINIEntero(const QString& seccion, const QString& clave, int valor);
void escribirINICadena(const QString& seccion, const QString& clave, const QString& valor);
