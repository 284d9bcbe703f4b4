#pragma once
// @short A small SOCKS5 relay on 127.0.0.1 (CONNECT only, optional user and password).

#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

class RelevoSocks5 {
public:
    // With a user, the relay asks for user/password authentication and refuses others.
    explicit RelevoSocks5(const QString& usuario = {}, const QString& contrasena = {});
    ~RelevoSocks5();

    quint16 puerto() const { return puerto_; }
    // "host:port" of every CONNECT request served, in order.
    QStringList destinos() const;
    // The user names the clients authenticated with (refused ones included).
    QStringList usuarios() const;

    struct Estado;

private:
    QThread hilo_;
    std::shared_ptr<Estado> estado_;
    quint16 puerto_ = 0;
};
