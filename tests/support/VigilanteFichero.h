#pragma once
// @short Counts what happens to one file, from the kernel's own record (inotify): no waiting, no timing.

#include <QString>

class VigilanteFichero {
public:
    // Watches the file's folder for events on this one name, from now on.
    explicit VigilanteFichero(const QString& ruta);
    ~VigilanteFichero();
    VigilanteFichero(const VigilanteFichero&) = delete;
    VigilanteFichero& operator=(const VigilanteFichero&) = delete;

    struct Cuenta {
        int aperturas = 0;          // opened, to read or to write
        int escriturasDirectas = 0; // closed after being written in place
        int reemplazos = 0;         // another file renamed over it
    };
    // What happened since the watch began. The kernel queues each event during the call
    // that causes it, so everything done before this call is in the count.
    Cuenta cuenta();

private:
    int descriptor_ = -1;
    QString nombre_;
    Cuenta cuenta_;
};
