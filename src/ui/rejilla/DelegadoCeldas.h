#pragma once
// @short How the grid draws its cells: check columns as a box in the middle of the cell.

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

// Draws a check column's box in the middle of its cell.
class DelegadoCeldas : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& opcion, const QModelIndex& index) const override
    {
        const QVariant marca = index.data(Qt::CheckStateRole);
        if (!marca.isValid()) {
            QStyledItemDelegate::paint(p, opcion, index);
            return;
        }
        QStyleOptionViewItem celda = opcion;
        initStyleOption(&celda, index);
        celda.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        celda.text.clear();
        const QWidget* w = opcion.widget;
        QStyle* estilo = w ? w->style() : QApplication::style();
        estilo->drawControl(QStyle::CE_ItemViewItem, &celda, p, w);
        QStyleOptionViewItem caja = opcion;
        const QSize tamano(estilo->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w),
            estilo->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w));
        caja.rect = QStyle::alignedRect(opcion.direction, Qt::AlignCenter, tamano, opcion.rect);
        caja.state &= ~QStyle::State_HasFocus;
        caja.state |= marca.value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        estilo->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &caja, p, w);
    }

    // A text cut by its column shows whole, word-wrapped, under the pointer.
    bool helpEvent(QHelpEvent* evento, QAbstractItemView* vista, const QStyleOptionViewItem& opcion, const QModelIndex& index) override
    {
        if (evento->type() != QEvent::ToolTip || index.data(Qt::CheckStateRole).isValid())
            return QStyledItemDelegate::helpEvent(evento, vista, opcion, index);
        // A long-text column's own tip (its text, with its lines) is wrapped the same way.
        if (const QVariant propia = index.data(Qt::ToolTipRole); propia.isValid()) {
            QToolTip::showText(evento->globalPos(), textoEntero(propia.toString()), vista->viewport(), opcion.rect);
            return true;
        }
        const QString entero = index.data(Qt::EditRole).toString();
        const QString mostrado = index.data(Qt::DisplayRole).toString();
        QStyleOptionViewItem celda = opcion;
        initStyleOption(&celda, index);
        const int margen = 2 * (vista->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vista) + 1);
        // Cut by the column's width, or by the grid itself (a long text shows its start only).
        const bool cortado = entero.size() > mostrado.size() || celda.fontMetrics.horizontalAdvance(mostrado) + margen > opcion.rect.width();
        if (!cortado || entero.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(evento->globalPos(), textoEntero(entero), vista->viewport(), opcion.rect);
        return true;
    }

    // Rich text, so that the tip wraps long lines instead of running off the screen.
    static QString textoEntero(const QString& texto)
    {
        return QStringLiteral("<p style='white-space:pre-wrap'>") + texto.left(4000).toHtmlEscaped() + QStringLiteral("</p>");
    }
};
