#pragma once
// @short The grid's rows: a tree view with group lines across the row and a row indicator.

#include <QTreeView>

// The tree view of the grid: group lines drawn across the row, geometry update reachable.
class VistaDatos : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;
    void actualizarGeometria() { updateGeometries(); }
    // While held, the rows are laid out once when let go instead of after every insert.
    void retenerDisposicion(bool retener);
    void doItemsLayout() override;
    bool editando() const { return state() == EditingState; }
    // A strip left of the rows marking the current one (and whether it is being edited or added).
    void establecerIndicador(QWidget* indicador, int ancho);
    QWidget* indicador() const { return indicador_; }

protected:
    QModelIndex moveCursor(CursorAction accion, Qt::KeyboardModifiers modificadores) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& opcion, const QModelIndex& index) const override;
    void updateGeometries() override;
    void dataChanged(const QModelIndex& primera, const QModelIndex& ultima, const QList<int>& roles = {}) override;

private:
    QWidget* indicador_ = nullptr;
    int anchoIndicador_ = 0;
    bool disposicionRetenida_ = false;
    bool disposicionPendiente_ = false;
};
