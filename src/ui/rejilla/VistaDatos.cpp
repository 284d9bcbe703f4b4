#include "ui/rejilla/VistaDatos.h"

#include "ui/rejilla/ModelosGrid.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

void VistaDatos::establecerIndicador(QWidget* indicador, int ancho)
{
    indicador_ = indicador;
    anchoIndicador_ = ancho;
    updateGeometries();
}

void VistaDatos::retenerDisposicion(bool retener)
{
    disposicionRetenida_ = retener;
    if (!retener && std::exchange(disposicionPendiente_, false))
        doItemsLayout();
}

void VistaDatos::doItemsLayout()
{
    if (disposicionRetenida_) {
        disposicionPendiente_ = true;
        return;
    }
    QTreeView::doItemsLayout();
}

void VistaDatos::updateGeometries()
{
    QTreeView::updateGeometries();
    if (!indicador_)
        return;
    // The tree keeps its header above the rows; the indicator takes a strip on their left.
    const QMargins m = viewportMargins();
    if (m.left() != anchoIndicador_)
        setViewportMargins(anchoIndicador_, m.top(), 0, 0);
    const QRect vg = viewport()->geometry();
    header()->setGeometry(vg.left(), vg.top() - m.top(), vg.width(), m.top());
    indicador_->setGeometry(vg.left() - anchoIndicador_, vg.top() - m.top(), anchoIndicador_, vg.height() + m.top());
    indicador_->update();
}

QModelIndex VistaDatos::moveCursor(CursorAction accion, Qt::KeyboardModifiers modificadores)
{
    // With no current row the base goes to the first row whatever the key. Rows that
    // arrive from the database after the grid took the focus have none: End still ends.
    const QModelIndex base = QTreeView::moveCursor(accion, modificadores);
    if (accion != MoveEnd || currentIndex().isValid() || !base.isValid())
        return base;
    QModelIndex ultima;
    for (QModelIndex padre = rootIndex();; padre = ultima) {
        int fila = model()->rowCount(padre) - 1;
        while (fila >= 0 && isRowHidden(fila, padre))
            --fila;
        if (fila < 0)
            break;
        ultima = model()->index(fila, 0, padre);
        if (!isExpanded(ultima))
            break;
    }
    return ultima.isValid() ? ultima.siblingAtColumn(base.column()) : base;
}

void VistaDatos::dataChanged(const QModelIndex& primera, const QModelIndex& ultima, const QList<int>& roles)
{
    // The base measures every changed row to find what to repaint: for a table of a
    // million rows sorted again, seconds. Rows of the same height need no measuring, and
    // what is in sight is all there is to repaint.
    constexpr int muchasFilas = 1000;
    if (uniformRowHeights() && !primera.parent().isValid() && ultima.row() - primera.row() >= muchasFilas
        && state() != EditingState) {
        viewport()->update();
        return;
    }
    QTreeView::dataChanged(primera, ultima, roles);
}

void VistaDatos::drawRow(QPainter* painter, const QStyleOptionViewItem& opcion, const QModelIndex& index) const
{
    const QVariant titulo = index.data(ModeloAgrupado::RolGrupo);
    if (!titulo.isValid()) {
        QTreeView::drawRow(painter, opcion, index);
        return;
    }
    // A group line: its caption across the whole row, after the branch that opens and closes it.
    int nivel = 1;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++nivel;
    const QRect fila = opcion.rect;
    painter->save();
    painter->fillRect(fila, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(fila.bottomLeft(), fila.bottomRight());
    const int sangria = indentation() * nivel;
    const int x = columnViewportPosition(treePosition());
    drawBranches(painter, QRect(x, fila.top(), sangria, fila.height()), index);
    QFont negrita = font();
    negrita.setBold(true);
    painter->setFont(negrita);
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(fila.adjusted(x + sangria + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, titulo.toString());
    painter->restore();
}
