#pragma once
// @short A throw-away MariaDB server on 127.0.0.1 for the tests of one program.

#include <QString>

class ServidorMariaDB {
public:
    // Started on first use, stopped when the test program ends (or, shared by the cases of
    // a program that CTest runs one by one, left for the next case). Fails the
    // calling test with a clear message when MariaDB is not installed.
    static ServidorMariaDB& instancia();

    int puerto() const { return puerto_; }
    QString usuario() const { return QStringLiteral("velmoran"); }
    QString contrasena() const { return QStringLiteral("prueba-velmoran"); }
    // Creates an empty database (dropping an older one of that name).
    void crearBD(const QString& nombre);
    // Runs one statement as the server's administrator.
    void administrar(const QString& sql);

    ~ServidorMariaDB();

private:
    // A fresh data folder; empty when done, else what the installer said.
    QString instalar();
    // Until the server answers: false when it could not bind its port.
    bool esperarArranque();
    ServidorMariaDB();
    QString carpeta_;
    QString socket_;
    int puerto_ = 0;
    qint64 pid_ = 0;
    bool compartido_ = false;
};
