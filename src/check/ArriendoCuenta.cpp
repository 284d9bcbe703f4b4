#include "check/ArriendoCuenta.h"

#include "db/RegistroSucesos.h"
#include "db/Tmd.h"

#include <QCryptographicHash>
#include <QSqlQuery>

QString ArriendoCuenta::nombre(const QString& servidor, const QString& usuario)
{
    // The server's lock names are at most 64 characters.
    const QByteArray cuenta = (servidor.trimmed().toLower() + QLatin1Char('\n') + usuario).toUtf8();
    return QStringLiteral("velmoran:") + QString::fromLatin1(QCryptographicHash::hash(cuenta, QCryptographicHash::Sha1).toHex());
}

ArriendoCuenta::ArriendoCuenta(const QString& servidor, const QString& usuario)
{
    if (!md || md->motor() == MotorBD::SQLite)
        return;
    nombre_ = nombre(servidor, usuario);
    QSqlQuery q = md->consultar(QStringLiteral("SELECT GET_LOCK(:pNombre, 0)"), QVariantMap{{QStringLiteral("pNombre"), nombre_}});
    // NULL (an error inside the server) is no sign of another workstation: the check goes on.
    obtenido_ = !q.next() || q.value(0).isNull() || q.value(0).toInt() == 1;
    propio_ = obtenido_;
}

ArriendoCuenta::~ArriendoCuenta()
{
    if (!propio_ || !md)
        return;
    try {
        md->consultar(QStringLiteral("SELECT RELEASE_LOCK(:pNombre)"), QVariantMap{{QStringLiteral("pNombre"), nombre_}});
    } catch (const std::exception&) {
        // A connection that is gone has freed the lock with it.
    }
}
