#pragma once
// @short One row of a table viewer read whole: its short values on top, its long text below, wrapped.

#include <QDialog>

class DataGrid;
class QPlainTextEdit;
class QPushButton;

class TformFilaCompleta : public QDialog {
    Q_OBJECT
public:
    TformFilaCompleta(const QString& titulo, const QString& texto, QWidget* parent = nullptr);

    QPlainTextEdit* mTexto;
    QPushButton* bCerrar;
};

// The text of the grid's current row: "Title: value" for each shown column, then the long
// text (the grid's stretching column) whole.
QString textoFilaCompleta(const DataGrid& rejilla);
