#pragma once
// @short A private D-Bus session with a Secret Service (gnome-keyring) for the tests of one program.

#include <QString>

#include <memory>

class LlaveroPrivado {
public:
    // Started on first use, before anything in the program touches the session bus: it
    // becomes this program's session bus. Stopped when the program ends. Raises with a
    // clear message when dbus-daemon or gnome-keyring-daemon is missing or does not come up.
    static LlaveroPrivado& instancia();
    // Another one, for a child process only (its bus is passed in the child's environment):
    // it may be locked or frozen without touching this program's keyring.
    static std::unique_ptr<LlaveroPrivado> aparte();
    ~LlaveroPrivado();

    QString direccionBus() const { return direccion_; }
    // Locks the default collection, as a session that started without its password.
    void bloquear();
    // Stops (or resumes) the keyring process: it stays on the bus and answers nothing.
    void congelar(bool congelado);

private:
    explicit LlaveroPrivado(bool delPrograma);
    void arrancar();
    void parar();
    QString carpeta_;
    QString direccion_;
    qint64 pidBus_ = 0;
    qint64 pidLlavero_ = 0;
    bool delPrograma_ = true;
};
