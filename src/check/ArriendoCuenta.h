#pragma once
// @short One workstation at a time per account when several share one database server.

#include <QString>

// Taken before an account's session is opened and given back when it ends (or when the
// database connection dies, which the server notices by itself). On a server database it
// is a named lock of the server's; on the embedded file the machine's check lock already
// lets one check at a time use it.
class ArriendoCuenta {
public:
    // Does not wait: a workstation that holds the account is left to finish it.
    ArriendoCuenta(const QString& servidor, const QString& usuario);
    ~ArriendoCuenta();
    ArriendoCuenta(const ArriendoCuenta&) = delete;
    ArriendoCuenta& operator=(const ArriendoCuenta&) = delete;

    bool obtenido() const { return obtenido_; }
    // The server's name for the lock of an account.
    static QString nombre(const QString& servidor, const QString& usuario);

private:
    QString nombre_;
    bool obtenido_ = true;
    bool propio_ = false;
};

inline const QString textoComprobadaPorOtroEquipo = QStringLiteral("comprobada por otro equipo");
