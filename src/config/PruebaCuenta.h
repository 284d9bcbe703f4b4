#pragma once
// @short Trying an account as typed: reach the server, TLS, the log-in and the message count, nothing read or deleted.

#include <QString>

#include <functional>

// What one try of an account found.
struct ResultadoPruebaCuenta {
    bool responde = false;        // the server greeted
    bool tls = false;             // the session ran over TLS with a verified certificate
    QString emisorCertificado;    // who issued the server's certificate, when TLS was used
    bool entradaAceptada = false; // the user and password were accepted
    bool entradaRechazada = false; // the server refused them
    int mensajes = -1;            // STAT's count, -1 when not known
    QString motivo;               // why it stopped short, in words for the user
    bool cancelada = false;       // the user stopped it while the server took its time
};

// Connects with these values in a session of its own, under the settings in force
// (proxy, trusted certificates, "Exigir TLS"), counts the messages with STAT and
// ends with QUIT. No message is read or deleted. atencion: see ClientePOP3::establecerAtencion;
// a false from it drops the session and gives a result marked cancelada.
ResultadoPruebaCuenta probarCuenta(const QString& servidor, const QString& usuario, const QString& contrasena,
    const std::function<bool()>& atencion = {});

// The result as one text for one box.
QString textoPruebaCuenta(const QString& servidor, const ResultadoPruebaCuenta& r);

// Tries the account and shows the result: information when everything worked, a warning
// otherwise, nothing when the user cancelled it.
ResultadoPruebaCuenta probarCuentaYMostrar(const QString& servidor, const QString& usuario, const QString& contrasena,
    const std::function<bool()>& atencion = {});
