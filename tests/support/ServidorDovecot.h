#pragma once
// @short A throw-away Dovecot POP3 server on 127.0.0.1 (plain with STLS, and implicit TLS) for the tests of one program.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

class ServidorDovecot {
public:
    // Started on first use, stopped when the test program ends (or, shared by the cases of
    // a program that CTest runs one by one, left for the next case). Raises with a clear
    // message when Dovecot or openssl is missing or the server does not come up.
    static ServidorDovecot& instancia();

    quint16 puerto() const { return puerto_; }
    quint16 puertoTLS() const { return puertoTLS_; }
    // Where the OAuth 2.0 tokens of XOAUTH2 and OAUTHBEARER are asked about: a
    // ServidorAutorizacion started on this port.
    quint16 puertoIntrospeccion() const { return puertoIntrospeccion_; }
    // "127.0.0.1:port", as an account's server would be written.
    QString servidor() const;
    // The throw-away certificate, to be trusted by the client under test.
    QList<QSslCertificate> certificados() const;
    // The same as a PEM file, as the setting "Certificados de confianza" names one.
    QString ficheroCertificados() const;
    // Its private key (PEM), for a scripted server that must pass for this one.
    QString ficheroClave() const { return carpeta_ + QStringLiteral("/clave.pem"); }

    // A new user whose mailbox holds these messages, numbered 1..N in this order.
    // Returns the user name (unique for the run); the password is given.
    QString crearBuzon(const QString& contrasena, const QList<QByteArray>& mensajes);
    // The Maildir of a user's mailbox on disk.
    QString carpetaBuzon(const QString& usuario) const;
    // Number of messages left in a user's mailbox on disk.
    int mensajesEnBuzon(const QString& usuario) const;
    // Dovecot's own log, for failure messages.
    QString registro() const;

    ~ServidorDovecot();

private:
    ServidorDovecot();
    // Picks the ports and starts the server: false when a port was taken meanwhile.
    bool arrancar();
    QString carpeta_;
    quint16 puerto_ = 0;
    quint16 puertoTLS_ = 0;
    quint16 puertoIntrospeccion_ = 0;
    qint64 pid_ = 0;
    int usuarios_ = 0;
    bool compartido_ = false;
};
