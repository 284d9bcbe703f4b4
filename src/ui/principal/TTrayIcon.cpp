/*
 * Wraps a QSystemTrayIcon with property-style accessors and std::function callbacks, keeping its
 * own copies of visibility, tip, icon and menu. Notifications go first to the freedesktop
 * notification service over the D-Bus session bus and fall back to the icon's balloon. The id the
 * service returns is sent back on the next call so that a new notice replaces the old one, and the
 * service's ActionInvoked signal is routed to OnMensajeClick. A file-scope override lets tests
 * decide whether a tray exists.
 */
#include "ui/principal/TTrayIcon.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QMenu>
#include <QPixmap>
#include <QStandardPaths>
#include <QSystemTrayIcon>

namespace {
// Shared by every instance in the process; while empty, bandejaDisponible asks Qt.
std::optional<bool> bandejaSimulada;
}

TTrayIcon::TTrayIcon(QObject* owner)
    : QObject(owner)
    , icono_(new QSystemTrayIcon(this))
{
    // A single click runs OnClick and a double click runs OnDblClick; other activation reasons,
    // such as the context menu, are ignored, and so is an empty callback.
    connect(icono_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger && OnClick)
            OnClick();
        else if (r == QSystemTrayIcon::DoubleClick && OnDblClick)
            OnDblClick();
    });
    connect(icono_, &QSystemTrayIcon::messageClicked, this, [this] {
        if (OnMensajeClick)
            OnMensajeClick();
    });
}

namespace {
const QString servicioNotificaciones = QStringLiteral("org.freedesktop.Notifications");
const QString rutaNotificaciones = QStringLiteral("/org/freedesktop/Notifications");
}

QString TTrayIcon::rutaIcono()
{
    // The service takes an icon by file: the program's, written once where caches go.
    if (rutaIcono_.isEmpty() && !icon_.isNull()) {
        const QString carpeta = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        const QString ruta = carpeta + QStringLiteral("/velmoran-aviso.png");
        // If the folder or the PNG cannot be written, rutaIcono_ stays empty, so the next call
        // tries again and an empty icon path is sent meanwhile.
        if (QDir().mkpath(carpeta) && icon_.pixmap(64, 64).save(ruta, "PNG"))
            rutaIcono_ = ruta;
    }
    return rutaIcono_;
}

bool TTrayIcon::notificarPorServicio(const QString& titulo, const QString& texto)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a connected session bus, a bus interface or a registered service, the caller falls
    // back to the balloon.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(servicioNotificaciones).value())
        return false;
    // The signal is connected once; if the connect fails the flag stays false and it is tried
    // again on the next notice.
    if (!escuchandoAcciones_)
        escuchandoAcciones_ = bus.connect(servicioNotificaciones, rutaNotificaciones, servicioNotificaciones,
            QStringLiteral("ActionInvoked"), this, SLOT(accionNotificacion(uint, QString)));
    QDBusMessage llamada = QDBusMessage::createMethodCall(servicioNotificaciones, rutaNotificaciones, servicioNotificaciones,
        QStringLiteral("Notify"));
    QVariantMap pistas{{QStringLiteral("desktop-entry"), QStringLiteral("velmoran")},
        {QStringLiteral("category"), QStringLiteral("email.arrived")}};
    // Arguments follow the Notify order of the notification spec: application name, id to replace
    // (0 asks for a new one), icon, summary, body, actions as id and label pairs, hints, and
    // timeout in milliseconds.
    llamada << QCoreApplication::applicationName() << idNotificacion_ << rutaIcono() << titulo << texto
            << QStringList{QStringLiteral("default"), QStringLiteral("Mostrar")} << pistas << 10000;
    // A service that does not answer soon is taken as absent: the balloon still tells.
    const QDBusMessage respuesta = bus.call(llamada, QDBus::Block, 3000);
    // An error reply, or a reply with no id, counts as not shown.
    if (respuesta.type() != QDBusMessage::ReplyMessage || respuesta.arguments().isEmpty()) {
        qWarning("Servicio de notificaciones: %s", qPrintable(respuesta.errorMessage()));
        return false;
    }
    // Later notices replace this one instead of piling up.
    idNotificacion_ = respuesta.arguments().constFirst().toUInt();
    return true;
}

void TTrayIcon::accionNotificacion(uint id, const QString& accion)
{
    // ActionInvoked is emitted for notifications from any program, so only this program's last id
    // and its "default" action are acted on.
    if (id == idNotificacion_ && accion == QStringLiteral("default") && OnMensajeClick)
        OnMensajeClick();
}

TTrayIcon::~TTrayIcon()
{
    // The icon is hidden only if this object showed it.
    if (visible_)
        icono_->hide();
}

bool TTrayIcon::bandejaDisponible()
{
    return bandejaSimulada ? *bandejaSimulada : QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::simularBandeja(std::optional<bool> disponible)
{
    bandejaSimulada = disponible;
}

void TTrayIcon::setVisible(bool visible)
{
    // Setting the same value does nothing, so altas_ counts only changes from hidden to shown.
    if (visible == visible_)
        return;
    if (visible) {
        // With no notification area the icon is refused and stays hidden.
        if (!bandejaDisponible())
            return;
        icono_->show();
        ++altas_;
        visible_ = true;
    } else {
        icono_->hide();
        visible_ = false;
    }
}

void TTrayIcon::setHint(const QString& hint)
{
    // The tip is cut to largoMaximoHint characters; a 70-character tip keeps its first 63.
    hint_ = hint.left(largoMaximoHint);
    icono_->setToolTip(hint_);
}

void TTrayIcon::setIcon(const QIcon& icon)
{
    // icon_ is kept for the balloon and for the cached file that the notification service uses.
    icon_ = icon;
    icono_->setIcon(icon_);
}

void TTrayIcon::setPopupMenu(QMenu* menu)
{
    // The menu is only pointed to; this object does not take ownership of it.
    popupMenu_ = menu;
    icono_->setContextMenu(menu);
}

bool TTrayIcon::mostrarMensaje(const QString& titulo, const QString& texto)
{
    if (!visible_)
        return false;
    // The desktop's notification service when there is one; Qt's own balloon by the icon otherwise.
    ultimoPorServicio_ = notificarPorServicio(titulo, texto);
    if (!ultimoPorServicio_)
        icono_->showMessage(titulo, texto, icon_, 10000);
    // The last notice and the count are recorded whether the service or the balloon showed it.
    ultimoMensaje_ = titulo + QLatin1Char('\n') + texto;
    ++mensajesMostrados_;
    return true;
}
