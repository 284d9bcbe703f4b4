#pragma once
// @short The table viewer: one table or query of the database in a data grid, chosen by the action that opens it.

#include <QDialog>
#include <QMap>

class DataGrid;
class QPushButton;
class QWidget;
struct VistaTabla;

class TformVisualizar : public QDialog {
    Q_OBJECT
public:
    explicit TformVisualizar(QWidget* parent = nullptr);
    ~TformVisualizar() override;

    // Opens the view's data set and shows its grid filling the window, with its caption.
    void mostrarVista(const VistaTabla& vista);
    // The grid of that objectName (all twelve exist, hidden until chosen).
    DataGrid* rejilla(const QString& nombre) const { return rejillas_.value(nombre); }

    void bCerrarClick();
    void bDetalleClick();
    void tablaCuentasDblClick();
    void tablaReglasDblClick();
    // The current row of a log read whole, in a window of its own.
    void mostrarFilaCompleta(const DataGrid& rejilla);

    QWidget* Panel1;
    QPushButton* bDetalle;
    QPushButton* bCerrar;
    // 10 accounts, 20 spam criteria, 0 otherwise: what the detail button opens.
    int Tag = 0;

protected:
    void done(int resultado) override;

private:
    void FormClose();
    QMap<QString, DataGrid*> rejillas_;
    bool cerrada_ = false;
};
