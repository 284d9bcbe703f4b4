#pragma once
// @short One check at a time per embedded database, or per workstation on a database server, whichever program runs it.

#include <QString>

class BloqueoComprobacion {
public:
    // Takes the lock of the database the settings record names (of this workstation's
    // settings file on a database server), without waiting.
    BloqueoComprobacion();
    ~BloqueoComprobacion();
    BloqueoComprobacion(const BloqueoComprobacion&) = delete;
    BloqueoComprobacion& operator=(const BloqueoComprobacion&) = delete;

    bool adquirido() const { return descriptor_ >= 0; }
    // Why the lock could not be made at all (a folder that cannot be written, a full disk);
    // empty when it is held, or when another check holds it.
    const QString& error() const { return error_; }
    // What was found at the lock's place and taken over (a symbolic link, a file of another
    // user, an empty or damaged file), for the log; empty when nothing was amiss.
    const QString& aviso() const { return aviso_; }
    // Writes that in the event log, if anything; raises what the database refuses.
    void registrarAviso() const;

    // Where the lock lives, one file per database and never chosen by the environment: beside
    // the embedded database file, or beside the settings file for a server database (named
    // after the server and the database). The file's content only tells who holds it; the lock
    // itself is the kernel's (flock), released whenever its holder ends, and no other
    // descriptor of the process can drop it.
    static QString ruta();

private:
    int descriptor_ = -1;
    QString ruta_;
    QString error_;
    QString aviso_;
};

inline const QString textoComprobacionEnCurso =
    QStringLiteral("Ya hay una comprobación en curso sobre esta base de datos en este equipo");
