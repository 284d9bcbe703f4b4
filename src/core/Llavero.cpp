#include "core/Llavero.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <qt6keychain/keychain.h>

namespace {

// A keyring answers on the session bus, running or started on demand. Without one a job
// would fail with a text that does not say so.
// A connection of its own, made for each look: the shared one is fixed at its first use,
// which may have been before the session's bus was known.
void exigirLlavero()
{
    const QString nombre = QStringLiteral("velmoran-llavero");
    struct Cerrar {
        QString nombre;
        ~Cerrar() { QDBusConnection::disconnectFromBus(nombre); }
    } cerrar{nombre};
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, nombre);
    if (!bus.isConnected())
        throw ErrorSinLlavero(QStringLiteral("No hay un llavero del escritorio: esta sesión no tiene bus de sesión (%1)")
                .arg(bus.lastError().message()));
    QDBusConnectionInterface* i = bus.interface();
    const QStringList activables = i->activatableServiceNames().value();
    for (const QString& servicio : {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
             QStringLiteral("org.kde.kwalletd5")})
        if (i->isServiceRegistered(servicio).value() || activables.contains(servicio))
            return;
    throw ErrorSinLlavero(QStringLiteral("No hay un llavero del escritorio en esta sesión (Secret Service)"));
}

// Runs a job to its end within the keyring's time; the window keeps living meanwhile.
// A job that runs out of time is let go and deletes itself once it ends, since the
// keyring may still call back into it.
QKeychain::Error ejecutar(std::unique_ptr<QKeychain::Job>& propio, const QString& accion)
{
    exigirLlavero();
    QKeychain::Job* trabajo = propio.get();
    bool terminado = false;
    QEventLoop bucle;
    QObject::connect(trabajo, &QKeychain::Job::finished, &bucle, [&] {
        terminado = true;
        bucle.quit();
    });
    QTimer::singleShot(llavero::tiempoEspera, &bucle, &QEventLoop::quit);
    trabajo->setAutoDelete(false);
    trabajo->start();
    if (!terminado)
        bucle.exec(QEventLoop::ExcludeUserInputEvents);
    if (!terminado) {
        trabajo->setAutoDelete(true);
        propio.release();
        throw ErrorLlavero(QStringLiteral("El llavero del escritorio no responde al %1").arg(accion));
    }
    const QKeychain::Error error = trabajo->error();
    if (error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented)
        throw ErrorSinLlavero(QStringLiteral("No hay un llavero del escritorio disponible (%1)").arg(trabajo->errorString()));
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        throw ErrorLlavero(QStringLiteral("El llavero del escritorio no permite %1: %2").arg(accion, trabajo->errorString()));
    return error;
}

} // namespace

namespace llavero {

std::optional<QString> leer(const QString& clave)
{
    auto* lectura = new QKeychain::ReadPasswordJob(servicio);
    std::unique_ptr<QKeychain::Job> trabajo(lectura);
    lectura->setKey(clave);
    // A keyring is the only place: never a plain file beside it.
    lectura->setInsecureFallback(false);
    if (ejecutar(trabajo, QStringLiteral("leer un secreto")) == QKeychain::EntryNotFound)
        return std::nullopt;
    return lectura->textData();
}

void guardar(const QString& clave, const QString& secreto)
{
    auto* escritura = new QKeychain::WritePasswordJob(servicio);
    std::unique_ptr<QKeychain::Job> trabajo(escritura);
    escritura->setKey(clave);
    escritura->setInsecureFallback(false);
    escritura->setTextData(secreto);
    ejecutar(trabajo, QStringLiteral("guardar un secreto"));
}

void borrar(const QString& clave)
{
    auto* borrado = new QKeychain::DeletePasswordJob(servicio);
    std::unique_ptr<QKeychain::Job> trabajo(borrado);
    borrado->setKey(clave);
    borrado->setInsecureFallback(false);
    ejecutar(trabajo, QStringLiteral("borrar un secreto"));
}

} // namespace llavero
