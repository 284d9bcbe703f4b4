#pragma once
// @short A main-window double that records the status texts logic sets.

#include "core/InterfazPrincipal.h"

#include <QMap>
#include <QStringList>

class InterfazPrueba : public InterfazPrincipal {
public:
    InterfazPrueba() { establecerInterfazPrincipal(this); }
    ~InterfazPrueba() override { establecerInterfazPrincipal(nullptr); }

    void establecerTextoPanel(int panel, const QString& texto) override
    {
        paneles[panel] = texto;
        historial << texto;
    }
    QString textoPanel(int panel) const override { return paneles.value(panel); }
    void repintarBarraEstado() override { ++repintados; }
    void ocuparCursor() override { ++cursorOcupado; }
    void liberarCursor() override { --cursorOcupado; }
    void cursorNormal() override { cursorOcupado = 0; }

    QMap<int, QString> paneles;
    QStringList historial; // every text, any panel, in order
    int repintados = 0;
    int cursorOcupado = 0; // levels of the busy cursor
};
