#pragma once
// @short A status-bar panel whose width is asked for, never imposed on the window.

#include <QLabel>

// A fixed-width label would raise the window's minimum width whenever its text or
// the width rule grows, and the resize handler would then widen it again.
class PanelEstado : public QLabel {
    Q_OBJECT
public:
    explicit PanelEstado(QWidget* parent = nullptr)
        : QLabel(parent)
    {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    }
    void establecerAncho(int ancho)
    {
        ancho_ = ancho;
        updateGeometry();
    }
    int ancho() const { return ancho_; }
    QSize sizeHint() const override { return {ancho_ < 0 ? QLabel::sizeHint().width() : ancho_, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    int ancho_ = -1; // -1: as wide as its text
};
