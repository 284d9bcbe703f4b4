#pragma once
// @short One check at a time per embedded database, or per workstation on a database server, whichever program runs it.

#include <QLockFile>
#include <QString>

#include <memory>

class BloqueoComprobacion {
public:
    // Takes the lock of the database the settings record names (of this workstation's
    // settings file on a database server), without waiting.
    BloqueoComprobacion();
    bool adquirido() const { return adquirido_; }
    // Where the lock lives, one file per database or workstation, owner-only: in $XDG_RUNTIME_DIR when
    // it is the user's own folder closed to others (mode 0700), else in the program's
    // folder. Never in a folder other users can write to, where anyone could take the
    // name first and stop every check.
    static QString ruta();

private:
    std::unique_ptr<QLockFile> bloqueo_;
    bool adquirido_ = false;
};

inline const QString textoComprobacionEnCurso =
    QStringLiteral("Ya hay una comprobación en curso sobre esta base de datos en este equipo");
