/*
 * A horizontal header that keeps one QLineEdit per section as a filter box, drawn in a bottom
 * margin under the column titles. reconstruirEditores recreates the boxes whenever the section
 * count changes, and colocarEditores lays each box over its section after resizes, moves and
 * geometry updates. Typing in a box emits filtroCambiado with its column and text, and Enter emits
 * filtroConfirmado. Hiding the row clears every box.
 */
#include "ui/rejilla/CabeceraFiltros.h"

#include <QLineEdit>

CabeceraFiltros::CabeceraFiltros(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSortIndicatorShown(true);
    setHighlightSections(false);
    connect(this, &QHeaderView::sectionResized, this, &CabeceraFiltros::colocarEditores);
    connect(this, &QHeaderView::sectionMoved, this, &CabeceraFiltros::colocarEditores);
    connect(this, &QHeaderView::sectionCountChanged, this, &CabeceraFiltros::reconstruirEditores);
}

int CabeceraFiltros::alturaEditor() const
{
    // One line of the header's font plus 10 pixels of room for the frame, e.g. 16 + 10 = 26.
    return fontMetrics().height() + 10;
}

QSize CabeceraFiltros::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // The extra height is asked for only while the filter row is shown, so hiding it shrinks the
    // header.
    if (filtrosVisibles_)
        s.rheight() += alturaEditor();
    return s;
}

void CabeceraFiltros::updateGeometries()
{
    // The titles keep the top of the header; the filter boxes sit in the bottom margin.
    setViewportMargins(0, 0, 0, filtrosVisibles_ ? alturaEditor() : 0);
    QHeaderView::updateGeometries();
    colocarEditores();
}

void CabeceraFiltros::establecerFiltrosVisibles(bool visibles)
{
    if (filtrosVisibles_ == visibles)
        return;
    filtrosVisibles_ = visibles;
    if (!visibles) {
        // Clearing a box emits textChanged, so each filter that had text is reported again as
        // empty and stops applying.
        for (QLineEdit* e : std::as_const(editores_))
            e->clear();
    }
    updateGeometries();
    updateGeometry();
    // The view hears geometriesChanged and lays itself out again around the new header height.
    Q_EMIT geometriesChanged();
}

QLineEdit* CabeceraFiltros::editor(int columna) const
{
    return columna >= 0 && columna < editores_.size() ? editores_[columna] : nullptr;
}

void CabeceraFiltros::reconstruirEditores()
{
    // The old boxes are deleted, not reused, so stale signal connections with old column numbers
    // go with them.
    qDeleteAll(editores_);
    editores_.clear();
    for (int i = 0; i < count(); ++i) {
        auto* e = new QLineEdit(this);
        // The box is named after the field in the model's UserRole header data, or "filtro_" alone
        // when there is no model.
        const QString campo = model() ? model()->headerData(i, Qt::Horizontal, Qt::UserRole).toString() : QString();
        e->setObjectName(QStringLiteral("filtro_") + campo);
        e->setClearButtonEnabled(true);
        e->setFrame(true);
        // Each box reports the section index it was built for.
        connect(e, &QLineEdit::textChanged, this, [this, i](const QString& t) { Q_EMIT filtroCambiado(i, t); });
        connect(e, &QLineEdit::returnPressed, this, &CabeceraFiltros::filtroConfirmado);
        editores_ << e;
    }
    colocarEditores();
}

void CabeceraFiltros::colocarEditores()
{
    const int alto = alturaEditor();
    // The boxes sit on the header's bottom edge, in the margin set by updateGeometries.
    const int y = height() - alto;
    for (int i = 0; i < editores_.size(); ++i) {
        QLineEdit* e = editores_[i];
        // sectionViewportPosition follows scrolling and moved sections, so each box stays under
        // its title.
        e->setGeometry(sectionViewportPosition(i), y, sectionSize(i), alto);
        // A box for a hidden column is hidden too.
        e->setVisible(filtrosVisibles_ && !isSectionHidden(i));
    }
}
