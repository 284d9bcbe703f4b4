#pragma once
// @short The "Papelera": a Maildir in the program's data folder that keeps a copy of every message before it is deleted on the server.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// What a copy carries besides the message, in headers of its own ("X-Velmoran-...")
// written above the server's bytes. Our block always ends with the deletion date: what
// follows that line is the message, even lines of its own that look like ours.
struct OrigenCopia {
    QString cuenta;       // the account's e-mail address
    QString servidor;     // its POP3 server
    QString usuario;      // its POP3 user
    QString id;           // the message identifier: the ID of its row in recibidos and historico
    QString regla;        // the verdict's label (TIPOREGLA), empty when it was not spam
    QString tipoCriterio; // the criterion that caught it: kind, operator and value
    QString operadorCriterio;
    QString datoCriterio;
    // Who the message is on its server: the server's UIDL (when it offers UIDL) and the
    // SHA-256, in hex, of the header as it was judged.
    QString uidl;
    QString huella;

    bool operator==(const OrigenCopia&) const = default;
};

// One copy as the window lists it.
struct CopiaPapelera {
    QString ruta;
    QDateTime fechaEliminacion; // the last time the program deleted the message
    QList<QDateTime> intentos;  // every deletion the copy records, oldest first
    OrigenCopia origen;
    QString remitente;
    QString asunto;
    qint64 tamano = 0; // the message's bytes, our headers left out
};

namespace Papelera {

// In the program's data folder (Rutas::carpeta): "<folder>/Papelera" with tmp, new and cur.
QString carpeta();

// Writes the copy owner-only into tmp, syncs it, moves it into new and syncs the folder,
// so the copy is on disk for good when this returns. Returns the copy's path; raises
// ErrorFichero, leaving nothing behind, when any step fails or when the Papelera or one
// of its folders is a symbolic link (never followed).
// One copy per message: when the Papelera already holds a copy of it (same server, user,
// UIDL and header digest, and the same bytes), no copy is added; the new deletion is
// recorded in that copy (rewritten the same safe way) and its path returned. A message
// without a digest always gets a copy of its own.
QString guardar(const QByteArray& mensaje, const OrigenCopia& origen, const QDateTime& fecha = QDateTime::currentDateTime());

// What a clearing did: the copies and leftover temporary files removed, and what could not
// be done (a folder that is a link, a file that would not go).
struct ResultadoLimpieza {
    int eliminadas = 0;
    int temporales = 0;
    QStringList fallos;
};

// Removes the copies whose message was last deleted more than `dias` days before `ahora`
// (0 or less keeps them all), and files of ours left in tmp for more than a day by a write
// that never ended. Only what the program wrote goes: a regular file with a single name,
// named the way the program names copies, in the Papelera's own folders (a folder that is
// a link is reported, not followed), dated by the deletions in its own header block.
ResultadoLimpieza limpiar(int dias, const QDateTime& ahora = QDateTime::currentDateTime());

// limpiar that returns how many copies went and raises ErrorFichero with what failed,
// after everything else has been tried.
int eliminarAntiguas(int dias, const QDateTime& ahora = QDateTime::currentDateTime());

// Every copy in new and cur, newest first. Unreadable files, symbolic links and a folder
// that is a link are left out.
QList<CopiaPapelera> leer();

// The message as the server held it: the copy without our block (a file without one is
// all message). Raises ErrorFichero.
QByteArray mensajeOriginal(const QString& ruta);

// Removes one copy. Raises ErrorFichero.
void eliminar(const QString& ruta);

// Whether a file is a copy of this Papelera (right in its new or cur, reached without a
// symbolic link), so that a path coming from anywhere never removes or reads another file.
bool esCopia(const QString& ruta);

} // namespace Papelera

// At the start of a check: the copies older than "Días" go. Failures are logged.
void limpiarPapelera();
