/*
 * Builds the data sets shared by one data module and finds them again by object name among md's
 * direct children, creating them on first use.
 */
#include "db/ConjuntosDatos.h"

#include "core/Errores.h"
#include "db/Tmd.h"

namespace {
const QString nombreObjeto = QStringLiteral("conjuntosDatos");
}

// The five small tables are editable table data sets. The two queries are created on the heap with
// this object as parent, so they go when it goes; tcNumReglasApl has no table, so it can only be
// read, and takes its select from md when there is one.
ConjuntosDatos::ConjuntosDatos(QObject* parent)
    : QObject(parent)
    , tCuentas(QStringLiteral("tCuentas"), QStringLiteral("cuentas"), QStringLiteral("ID"))
    , tConfianza(QStringLiteral("tConfianza"), QStringLiteral("confianza"), QStringLiteral("ID"))
    , tServidores(QStringLiteral("tServidores"), QStringLiteral("servidorespop"), QStringLiteral("ID"))
    , tReglas(QStringLiteral("tReglas"), QStringLiteral("criteriosspam"), QStringLiteral("ID"))
    , tAsuntoConfianza(QStringLiteral("tAsuntoConfianza"), QStringLiteral("asuntoconfianza"), QStringLiteral("ID"))
    , tcServidores(*ConjuntoDatos::consulta(QStringLiteral("tcServidores"), QStringLiteral("select * from servidorespop"),
          QStringLiteral("servidorespop"), QStringLiteral("ID"), false, this))
    , tcNumReglasApl(*ConjuntoDatos::consulta(QStringLiteral("tcNumReglasApl"),
          md ? md->tcNumReglasApl.sql : QString(), QString(), QStringLiteral("dato"), true, this))
    , tLog(QStringLiteral("tLog"), QStringLiteral("log"), QStringLiteral("ID"), false)
    , tHistorico(QStringLiteral("tHistorico"), QStringLiteral("historico"), QStringLiteral("IDAUTO"), false)
    , tHistoricoEmail(QStringLiteral("tHistoricoEmail"), QStringLiteral("historicoalm"), QStringLiteral("IDAUTO"), true)
    , tHistoricoLog(QStringLiteral("tHistoricoLog"), QStringLiteral("historicolog"), QStringLiteral("ID"), false)
    , tAplicacionRegla(QStringLiteral("tAplicacionRegla"), QStringLiteral("aplicacionregla"), QStringLiteral("ID"), false)
    , tAplicacionReglaHistorico(
          QStringLiteral("tAplicacionReglaHistorico"), QStringLiteral("aplicacionreglaalm"), QStringLiteral("ID"), true)
{
    setObjectName(nombreObjeto);
}

// Raises without md. Otherwise it returns md's direct child named by nombreObjeto, creating it
// with md as parent the first time, so each data module has its own set and it goes with that
// module.
ConjuntosDatos& conjuntosDatos()
{
    if (!md)
        throw ErrorBaseDatos(QStringLiteral("No hay conexión con la base de datos"));
    auto* c = md->findChild<ConjuntosDatos*>(nombreObjeto, Qt::FindDirectChildrenOnly);
    return c ? *c : *new ConjuntosDatos(md);
}
