#include "core/Llavero.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

const QString servicioSecretos = QStringLiteral("org.freedesktop.secrets");
// How often a wait looks at its atencion.
constexpr int intervaloAtencion = 50;

// A connection of its own, made for each look: the shared one is fixed at its first use,
// which may have been before the session's bus was known.
class BusPropio {
public:
    BusPropio()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, nombre))
    {
    }
    ~BusPropio() { QDBusConnection::disconnectFromBus(nombre); }
    BusPropio(const BusPropio&) = delete;
    BusPropio& operator=(const BusPropio&) = delete;
    QDBusConnection& operator*() { return bus_; }
    QDBusConnection* operator->() { return &bus_; }

private:
    static inline const QString nombre = QStringLiteral("velmoran-llavero");
    QDBusConnection bus_;
};

// Waits until listo() or the end of plazo, looking at atencion meanwhile. False when the
// time ran out.
bool esperar(const std::function<bool()>& listo, const std::function<void(QEventLoop&)>& conectar, int plazo,
    const llavero::Atencion& atencion)
{
    const QDeadlineTimer fin(plazo);
    while (!listo()) {
        if (fin.hasExpired())
            return false;
        if (atencion && !atencion())
            throw ErrorCancelado(QStringLiteral("Espera al llavero del escritorio cancelada por el usuario"));
        QEventLoop bucle;
        conectar(bucle);
        QTimer::singleShot(static_cast<int>(std::min<qint64>(fin.remainingTime(), intervaloAtencion)), &bucle, &QEventLoop::quit);
        if (!listo())
            bucle.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return true;
}

// A keyring answers on the session bus, running or started on demand. Without one a job
// would fail with a text that does not say so.
void exigirLlavero()
{
    BusPropio bus;
    if (!bus->isConnected())
        throw ErrorSinLlavero(QStringLiteral("No hay un llavero del escritorio: esta sesión no tiene bus de sesión (%1)")
                .arg(bus->lastError().message()));
    QDBusConnectionInterface* i = bus->interface();
    const QStringList activables = i->activatableServiceNames().value();
    for (const QString& servicio : {servicioSecretos, QStringLiteral("org.kde.kwalletd6"), QStringLiteral("org.kde.kwalletd5")})
        if (i->isServiceRegistered(servicio).value() || activables.contains(servicio))
            return;
    throw ErrorSinLlavero(QStringLiteral("No hay un llavero del escritorio en esta sesión (Secret Service)"));
}

// Whether the Secret Service's default collection, where the secrets are kept, is locked.
// Asked without any prompt; a service that does not say (none running, another keyring)
// counts as not locked.
bool coleccionBloqueada(const llavero::Atencion& atencion)
{
    BusPropio bus;
    if (!bus->isConnected() || !bus->interface()->isServiceRegistered(servicioSecretos).value())
        return false;
    QDBusMessage pregunta = QDBusMessage::createMethodCall(servicioSecretos, QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    pregunta << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    // A question about a property: a keyring that takes longer is not answering.
    constexpr int plazo = 5000;
    QDBusPendingCall llamada = bus->asyncCall(pregunta, plazo);
    QDBusPendingCallWatcher vigia(llamada);
    if (!esperar([&] { return vigia.isFinished(); },
            [&](QEventLoop& bucle) { QObject::connect(&vigia, &QDBusPendingCallWatcher::finished, &bucle, &QEventLoop::quit); },
            plazo, atencion))
        throw ErrorLlavero(QStringLiteral("El llavero del escritorio no responde"));
    const QDBusMessage respuesta = vigia.reply();
    if (respuesta.type() != QDBusMessage::ReplyMessage || respuesta.arguments().isEmpty())
        return false;
    return qvariant_cast<QDBusVariant>(respuesta.arguments().constFirst()).variant().toBool();
}

ErrorLlaveroBloqueado bloqueado()
{
    // Read after "no leída entera: " and in the window's info line, as the other reasons are.
    return ErrorLlaveroBloqueado(
        llavero::textoBloqueado + QStringLiteral(" y aquí no se puede pedir su contraseña: desbloquéelo en la sesión del escritorio"));
}

// Runs a job to its end within the keyring's time; the window keeps living meanwhile.
// A job that runs out of time or is cancelled is let go and deletes itself once it ends,
// since the keyring may still call back into it.
QKeychain::Error ejecutar(std::unique_ptr<QKeychain::Job>& propio, const QString& accion, const llavero::Atencion& atencion)
{
    exigirLlavero();
    QKeychain::Job* trabajo = propio.get();
    auto terminado = std::make_shared<bool>(false);
    QObject::connect(trabajo, &QKeychain::Job::finished, trabajo, [terminado] { *terminado = true; });
    trabajo->setAutoDelete(false);
    trabajo->start();
    const auto soltar = [&] {
        trabajo->setAutoDelete(true);
        propio.release();
    };
    try {
        if (!esperar([&] { return *terminado; },
                [&](QEventLoop& bucle) { QObject::connect(trabajo, &QKeychain::Job::finished, &bucle, &QEventLoop::quit); },
                llavero::tiempoEspera, atencion)) {
            soltar();
            // A keyring left asking for its password where no one can type it.
            if (coleccionBloqueada(atencion))
                throw bloqueado();
            throw ErrorLlavero(QStringLiteral("El llavero del escritorio no responde al %1").arg(accion));
        }
    } catch (const ErrorCancelado&) {
        if (propio)
            soltar();
        throw;
    }
    const QKeychain::Error error = trabajo->error();
    if (error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented)
        throw ErrorSinLlavero(QStringLiteral("No hay un llavero del escritorio disponible (%1)").arg(trabajo->errorString()));
    // A locked keyring whose prompt could not be shown reads as "nothing there" or as a
    // refusal: neither may pass for an empty secret.
    if ((error != QKeychain::NoError && coleccionBloqueada(atencion)))
        throw bloqueado();
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        throw ErrorLlavero(QStringLiteral("El llavero del escritorio no permite %1: %2").arg(accion, trabajo->errorString()));
    return error;
}

} // namespace

namespace llavero {

std::optional<QString> leer(const QString& clave, const Atencion& atencion)
{
    auto* lectura = new QKeychain::ReadPasswordJob(servicio);
    std::unique_ptr<QKeychain::Job> trabajo(lectura);
    lectura->setKey(clave);
    // A keyring is the only place: never a plain file beside it.
    lectura->setInsecureFallback(false);
    if (ejecutar(trabajo, QStringLiteral("leer un secreto"), atencion) == QKeychain::EntryNotFound)
        return std::nullopt;
    return lectura->textData();
}

void guardar(const QString& clave, const QString& secreto, const Atencion& atencion)
{
    auto* escritura = new QKeychain::WritePasswordJob(servicio);
    std::unique_ptr<QKeychain::Job> trabajo(escritura);
    escritura->setKey(clave);
    escritura->setInsecureFallback(false);
    escritura->setTextData(secreto);
    ejecutar(trabajo, QStringLiteral("guardar un secreto"), atencion);
}

void borrar(const QString& clave, const Atencion& atencion)
{
    auto* borrado = new QKeychain::DeletePasswordJob(servicio);
    std::unique_ptr<QKeychain::Job> trabajo(borrado);
    borrado->setKey(clave);
    borrado->setInsecureFallback(false);
    ejecutar(trabajo, QStringLiteral("borrar un secreto"), atencion);
}

} // namespace llavero
