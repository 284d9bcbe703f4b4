#pragma once
// @short The settings file: read whole, looked up in memory, written back whole and atomically.

#include <QList>
#include <QString>
#include <memory>
#include <optional>

// A section and a key of the settings file.
struct ClaveIni {
    QString seccion;
    QString clave;
};

// One settings file in memory. Opening reads and parses it once; `poner` changes only
// this copy; `guardar` replaces the file in one step, so a failed write leaves the old
// file as it was. Every line that is not set stays as it was.
class DocumentoIni {
public:
    // A missing file is an empty document. One that exists but cannot be read is
    // empty too, and refuses to be written over.
    static DocumentoIni abrir(const QString& ruta);
    // The program's settings: the user's file (Rutas::ficheroIni()), over the defaults an
    // administrator may have left beside an installed program, which count for the keys
    // the user's file lacks. Only the user's file is ever written.
    static DocumentoIni abrirAjustes();

    // The value of a key (or of the defaults beneath), or nothing when the section or key is missing.
    // Blanks around the value and one pair of enclosing quotes are dropped.
    std::optional<QString> valor(const QString& seccion, const QString& clave) const;
    std::optional<QString> valor(const ClaveIni& c) const { return valor(c.seccion, c.clave); }
    // Creates the section or the key when missing and replaces the value.
    void poner(const QString& seccion, const QString& clave, const QString& valor);
    void poner(const ClaveIni& c, const QString& v) { poner(c.seccion, c.clave, v); }
    // Writes the whole document over the file (owner-only access when it is new).
    // Raises ErrorFicheroIni "Unable to write to %s".
    void guardar() const;

private:
    struct Linea {
        QString texto;
        std::optional<QString> seccion; // set on "[name]" lines
        std::optional<QString> clave;   // set on "key=value" lines
        QString valor;
    };
    static QList<Linea> analizar(const QString& texto, QString* finLinea);

    QString ruta_;
    bool ilegible_ = false;
    QList<Linea> lineas_;
    QString finLinea_ = QStringLiteral("\n");
    std::shared_ptr<const DocumentoIni> debajo_;
};

namespace FicheroIni {
// The value of a key, or nothing when the file, section or key is missing.
std::optional<QString> leer(const QString& ruta, const QString& seccion, const QString& clave);
// One key set and the file written back at once. Raises ErrorFicheroIni "Unable to write to %s".
void escribir(const QString& ruta, const QString& seccion, const QString& clave, const QString& valor);
// Bytes of a settings file as text: UTF-8, or Windows-1252 when not valid UTF-8.
QString decodificar(const QByteArray& bytes);

// The reading rules of the accessors, for values already looked up.
int entero(const std::optional<QString>& valor, int defecto);
bool booleano(const std::optional<QString>& valor, bool defecto);
QString textoBooleano(bool valor);
}

// The six accessors over the program's settings file (Rutas::ficheroIni()). Writes go to
// that file only; a key it lacks is read from Rutas::ficheroIniAdministrador() when there is one.
bool leerINIBooleano(const QString& seccion, const QString& clave, bool defecto);
int leerINIEntero(const QString& seccion, const QString& clave, int defecto);
QString leerINICadena(const QString& seccion, const QString& clave, const QString& defecto);
void escribirINIBooleano(const QString& seccion, const QString& clave, bool valor);
void escribirINIEntero(const QString& seccion, const QString& clave, int valor);
void escribirINICadena(const QString& seccion, const QString& clave, const QString& valor);
