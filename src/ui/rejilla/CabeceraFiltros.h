#pragma once
// @short The grid's header: column titles with a row of filter boxes under them.

#include <QHeaderView>
#include <QList>

class QLineEdit;

// A header with a row of filter boxes under the column titles.
class CabeceraFiltros : public QHeaderView {
    Q_OBJECT
public:
    explicit CabeceraFiltros(QWidget* parent = nullptr);
    void establecerFiltrosVisibles(bool visibles);
    bool filtrosVisibles() const { return filtrosVisibles_; }
    // The filter box of a column (by model column), nullptr when none.
    QLineEdit* editor(int columna) const;
    void reconstruirEditores();
    void colocarEditores();
    QSize sizeHint() const override;

Q_SIGNALS:
    void filtroCambiado(int columna, const QString& texto);
    // Enter in a filter box.
    void filtroConfirmado();

protected:
    void updateGeometries() override;

private:
    int alturaEditor() const;
    QList<QLineEdit*> editores_;
    bool filtrosVisibles_ = true;
};
