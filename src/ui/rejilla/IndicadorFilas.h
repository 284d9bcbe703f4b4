/*
 * A narrow strip, created as a child of the grid's view, that paints a button-coloured background
 * with a dividing line on its right edge and, level with the view's current row, a mark taken from
 * the bound data set's row state: a bold star while inserting, a short slanted stroke while
 * editing, and a filled triangle otherwise or when no data set is bound. The data set is fetched
 * through the callable on every paint, so binding another one needs nothing here. Nothing in this
 * class positions, sizes or repaints the strip.
 */
#pragma once
// @short The strip left of the grid's rows that marks the current one.

#include "db/OrigenFilas.h"
#include "ui/rejilla/VistaDatos.h"

#include <QPainter>
#include <QPolygon>
#include <QWidget>

#include <functional>
#include <utility>

// The row indicator: a triangle at the current row, a pencil while it is being
// edited, a star while it is being added.
class IndicadorFilas : public QWidget {
public:
    IndicadorFilas(VistaDatos* vista, std::function<OrigenFilas*()> origen)
        : QWidget(vista), vista_(vista), origen_(std::move(origen))
    {
        setObjectName(QStringLiteral("indicadorFilas"));
        // Safe to promise because the whole rect is filled before anything else is drawn.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(width() - 1, 0, width() - 1, height());
        const QModelIndex actual = vista_->currentIndex();
        if (!actual.isValid())
            return;
        const QRect celda = vista_->visualRect(actual);
        if (!celda.isValid())
            return;
        // Both the viewport and the strip are children of the view, so this offset turns the
        // cell's viewport coordinates into the strip's. Example: viewport top 24 (under the
        // header), strip top 0, cell top 40: the mark is centred in a zone starting at 64.
        const int arriba = vista_->viewport()->geometry().top() - geometry().top();
        const QRect zona(0, arriba + celda.top(), width() - 1, celda.height());
        // The row lies wholly above the viewport's top edge, so no mark is drawn.
        if (zona.bottom() < arriba)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::WindowText));
        const OrigenFilas* o = origen_();
        // With no data set bound the state counts as navigating, which draws the triangle.
        const auto estado = o ? o->estadoFila() : OrigenFilas::EstadoFila::Navegando;
        const QPoint c = zona.center();
        if (estado == OrigenFilas::EstadoFila::Insertando) {
            QFont f = font();
            f.setBold(true);
            p.setFont(f);
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(zona, Qt::AlignCenter, QStringLiteral("*"));
        } else if (estado == OrigenFilas::EstadoFila::Editando) {
            p.setPen(QPen(palette().color(QPalette::WindowText), 2));
            // Two strokes: a long diagonal for the pencil's body and a short one for its tip, both
            // around the centre.
            p.drawLine(c + QPoint(-3, 4), c + QPoint(3, -4));
            p.drawLine(c + QPoint(-4, 5), c + QPoint(-3, 4));
        } else {
            // A right-pointing triangle five pixels wide and eight tall, centred on the row.
            const QPolygon triangulo{{c.x() - 2, c.y() - 4}, {c.x() + 3, c.y()}, {c.x() - 2, c.y() + 4}};
            p.drawPolygon(triangulo);
        }
    }

private:
    VistaDatos* vista_;
    std::function<OrigenFilas*()> origen_;
};
