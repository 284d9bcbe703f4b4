#pragma once
// @short The notification-area icon: visible flag, tip, picture, menu and click events.

#include <QIcon>
#include <QObject>

#include <functional>
#include <optional>

class QMenu;
class QSystemTrayIcon;

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    // Longest tip the notification area keeps.
    static constexpr int largoMaximoHint = 63;

    explicit TTrayIcon(QObject* owner = nullptr);
    // Removes the icon from the notification area.
    ~TTrayIcon() override;

    bool Visible() const { return visible_; }
    // Adds the icon only when it changes from hidden to shown; stays false when no tray takes it.
    void setVisible(bool visible);
    QString Hint() const { return hint_; }
    void setHint(const QString& hint);
    QIcon Icon() const { return icon_; }
    void setIcon(const QIcon& icon);
    QMenu* PopupMenu() const { return popupMenu_; }
    void setPopupMenu(QMenu* menu);

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    // A click on a notification (its default action).
    std::function<void()> OnMensajeClick;

    // Whether the desktop has a notification area to put the icon in.
    static bool bandejaDisponible();
    // Tests decide the answer above; nullopt asks the desktop again.
    static void simularBandeja(std::optional<bool> disponible);
    // Times the icon was added to the notification area.
    int altas() const { return altas_; }

    // A desktop notification from the icon; only while it is shown (no icon, nothing to point at).
    // Through the desktop's notification service when it runs (the program's icon, a click
    // shows the window), else as the icon's own balloon. False when nothing was shown.
    bool mostrarMensaje(const QString& titulo, const QString& texto);
    // The last notification shown, and how many.
    QString ultimoMensaje() const { return ultimoMensaje_; }
    int mensajesMostrados() const { return mensajesMostrados_; }
    // Whether the last one went through the notification service.
    bool ultimoPorServicio() const { return ultimoPorServicio_; }

private Q_SLOTS:
    void accionNotificacion(uint id, const QString& accion);

private:
    // Through org.freedesktop.Notifications; false when no service took it.
    bool notificarPorServicio(const QString& titulo, const QString& texto);
    QString rutaIcono();
    uint idNotificacion_ = 0;
    bool escuchandoAcciones_ = false;
    bool ultimoPorServicio_ = false;
    QString rutaIcono_;

    QSystemTrayIcon* icono_;
    bool visible_ = false;
    QString hint_;
    QIcon icon_;
    QMenu* popupMenu_ = nullptr;
    int altas_ = 0;
    QString ultimoMensaje_;
    int mensajesMostrados_ = 0;
};
