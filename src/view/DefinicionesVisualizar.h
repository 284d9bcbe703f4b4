#pragma once
// @short The twelve views of the table viewer: action, caption, data set, grid and its columns.

#include <QList>
#include <QString>

#include <functional>

class ConjuntosDatos;
class OrigenFilas;

struct ColumnaVisor {
    QString campo;
    QString titulo;
    bool visible = true;
    // A yes/no column shown as a check box ("S" checked); otherwise as its letter.
    bool casilla = false;
    // A long text: takes the width the others leave, and a row opened shows it whole.
    bool textoLargo = false;
};

struct VistaTabla {
    QString accion;  // actVisualizar...
    QString titulo;  // the window caption
    QString rejilla; // the grid's objectName
    QString conjunto;
    QString tabla; // the table behind the data set (kinds, titles); empty for the rule count
    QString campoClave;
    QList<ColumnaVisor> columnas;
    bool sumarioCuenta = true; // footer count on the key
    bool editarCeldas = false;
    bool quitarFiltro = false; // the data set's filter is switched off before opening
    int etiqueta = 0;          // 10 accounts, 20 criteria
    bool detalle = false;      // the detail button enabled
    bool reconectar = false;   // conectarBD first
    // The data set among those of the data module.
    std::function<OrigenFilas&(ConjuntosDatos&)> origen;
};

// In the order of the viewer menu's table.
const QList<VistaTabla>& vistasTablas();
const VistaTabla* vistaTabla(const QString& accion);

// Opens the view's data set (the filter switched off first where the view says so);
// an open data set keeps the rows it holds.
OrigenFilas& abrirConjuntoVista(const VistaTabla& vista);

// Closes the data sets the table viewers use (not the two queries).
void cerrarTablasVisualizar();
