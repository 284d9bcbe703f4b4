#pragma once
// @short A private D-Bus session with a Secret Service (gnome-keyring) for the tests of one program.

#include <QString>

class LlaveroPrivado {
public:
    // Started on first use, before anything in the program touches the session bus: it
    // becomes this program's session bus. Stopped when the program ends. Raises with a
    // clear message when dbus-daemon or gnome-keyring-daemon is missing or does not come up.
    static LlaveroPrivado& instancia();
    ~LlaveroPrivado();

    QString direccionBus() const { return direccion_; }

private:
    LlaveroPrivado();
    void arrancar();
    void parar();
    QString carpeta_;
    QString direccion_;
    qint64 pidBus_ = 0;
    qint64 pidLlavero_ = 0;
};
