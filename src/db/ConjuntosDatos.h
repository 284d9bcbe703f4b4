#pragma once
// @short The data sets that the record dialogs and the table viewer share, one set per data module.

#include "db/ConjuntoDatos.h"
#include "db/ConsultaPaginada.h"

#include <QObject>

// Lives as a child of the data module, so a new data module starts with closed data sets.
// The handlers of accounts and servers are installed by the record maintenance.
class ConjuntosDatos : public QObject {
    Q_OBJECT
public:
    explicit ConjuntosDatos(QObject* parent);

    // Small tables, held whole and edited row by row.
    ConjuntoDatos tCuentas;
    ConjuntoDatos tConfianza;
    ConjuntoDatos tServidores;
    ConjuntoDatos tReglas;
    ConjuntoDatos tAsuntoConfianza;
    // Queries: read again only after being closed.
    ConjuntoDatos& tcServidores;
    ConjuntoDatos& tcNumReglasApl;
    // Tables that grow without bound: read a page at a time.
    ConsultaPaginada tLog;
    ConsultaPaginada tHistorico;
    ConsultaPaginada tHistoricoEmail;
    ConsultaPaginada tHistoricoLog;
    ConsultaPaginada tAplicacionRegla;
    ConsultaPaginada tAplicacionReglaHistorico;
};

// The data sets of the data module md (raises when there is none).
ConjuntosDatos& conjuntosDatos();
