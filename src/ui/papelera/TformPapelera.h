#pragma once
// @short The "Papelera" window: the copies of the messages deleted on the server, to read, keep or remove.

#include "check/Papelera.h"

#include <QDialog>
#include <QHash>

class DataGrid;
class InterfazComprobacion;
class QPushButton;

class TformPapelera : public QDialog {
    Q_OBJECT
public:
    explicit TformPapelera(InterfazComprobacion& principal, QWidget* parent = nullptr);

    // Reads the folder again; the newest copy first.
    void cargar();
    // The copy on the current row; empty ruta when there is none.
    CopiaPapelera copiaActual() const;

    DataGrid* tablaPapelera;
    QPushButton* bAbrir;
    QPushButton* bGuardarComo;
    QPushButton* bEliminar;
    QPushButton* bQuitarCriterio;
    QPushButton* bCerrar;

    void bAbrirClick();
    void bGuardarComoClick();
    void bEliminarClick();
    void bQuitarCriterioClick();

private:
    // The current copy, or a warning when the list has none.
    bool hayCopia(CopiaPapelera& copia) const;

    InterfazComprobacion& principal_;
    QHash<QString, CopiaPapelera> copias_;
};
