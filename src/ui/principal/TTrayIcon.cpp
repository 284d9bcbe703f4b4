#include "ui/principal/TTrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace {
std::optional<bool> bandejaSimulada;
}

TTrayIcon::TTrayIcon(QObject* owner)
    : QObject(owner)
    , icono_(new QSystemTrayIcon(this))
{
    connect(icono_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger && OnClick)
            OnClick();
        else if (r == QSystemTrayIcon::DoubleClick && OnDblClick)
            OnDblClick();
    });
}

TTrayIcon::~TTrayIcon()
{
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
    hint_ = hint.left(largoMaximoHint);
    icono_->setToolTip(hint_);
}

void TTrayIcon::setIcon(const QIcon& icon)
{
    icon_ = icon;
    icono_->setIcon(icon_);
}

void TTrayIcon::setPopupMenu(QMenu* menu)
{
    popupMenu_ = menu;
    icono_->setContextMenu(menu);
}

bool TTrayIcon::mostrarMensaje(const QString& titulo, const QString& texto)
{
    if (!visible_)
        return false;
    // The desktop's notification service when there is one; Qt's own balloon by the icon otherwise.
    icono_->showMessage(titulo, texto, icon_, 10000);
    ultimoMensaje_ = titulo + QLatin1Char('\n') + texto;
    ++mensajesMostrados_;
    return true;
}
