/*
 * Defines the table views the viewer offers, one VistaTabla per action name, and opens and closes
 * the data sets behind them. For each view, construir records the action, title, grid name, data
 * set name, key field and columns, a function that picks the data set out of ConjuntosDatos, and
 * some per-view flags. vistasTablas builds that list once and adds the database table name for
 * each data set. vistaTabla finds a view by its action, abrirConjuntoVista opens a view's data set
 * according to its kind, and cerrarTablasVisualizar closes a fixed series of sets.
 */
#include "view/DefinicionesVisualizar.h"

#include "db/ConjuntosDatos.h"
#include "db/Tmd.h"

#include <QMap>

namespace {

ColumnaVisor col(const char* campo, const char* titulo = nullptr, bool visible = true, bool casilla = false)
{
    // A null titulo puts the field name in the heading: col("TAMANO") is headed "TAMANO".
    return ColumnaVisor{QString::fromUtf8(campo), QString::fromUtf8(titulo ? titulo : campo), visible, casilla};
}

// The log's text: a failure's whole reason is often longer than any fixed column.
ColumnaVisor textoSuceso()
{
    ColumnaVisor c = col("TEXTO", "Texto");
    // Both log views use this column, each in a different position.
    c.textoLargo = true;
    return c;
}

QList<ColumnaVisor> columnasHistorico()
{
    // Both history views use this list, so their grids show the same 28 columns; DETALLE, IP,
    // POP3, FECHAELIMINACION and FECHALECTURA start hidden.
    QList<ColumnaVisor> c{col("IDAUTO", "ID auto"), col("ID"), col("FECHA", "Fecha"), col("DESDE", "Desde"),
        col("PARA", "Para"), col("ASUNTO", "Asunto"), col("SPAM", "Spam"), col("ELIMINADO", "Eliminado"),
        col("TIPOREGLA", "Tipo regla"), col("DESDENOMBRE", "Desde (nombre)"), col("CONTENIDO1", "Contenido 1"),
        col("CONTENIDO2", "Contenido 2"), col("CONTENIDO3", "Contenido 3"), col("CONTENIDO4", "Contenido 4"),
        col("DETALLE", "Detalle", false), col("TAMANO"), col("ADJUNTO", "Adjuntos"), col("NUMERO", "Nº"),
        col("IP", "IP", false), col("POP3", "S. POP3", false), col("USUARIO", "Usuario"),
        col("FECHAELIMINACION", "F. eliminación", false), col("FECHALECTURA", "F. Lectura", false),
        col("SERVIDOR", "Servidor"), col("FECHAARCHIVO", "F. Archivo"), col("EMAILPARA", "Email (destinatario)"),
        col("CONTENIDO5", "Contenido 5"), col("CONTENIDO6", "Contenido 6")};
    return c;
}

QList<ColumnaVisor> columnasAplicacion()
{
    return {col("ID"), col("IDREGLA", "ID Regla"), col("TIPO", "Tipo"), col("DATO", "Dato"),
        col("OPERADOR", "Operador"), col("IDEMAIL", "ID Email"), col("FECHAULTIMA", "Fecha última")};
}

QList<VistaTabla> construir()
{
    using C = ConjuntosDatos;
    QList<VistaTabla> v;
    // Returns a reference into v so the caller can set flags after the call; the next append can
    // reallocate v and leave the reference dangling, so each such reference is used before the
    // next vista call.
    auto vista = [&](const char* accion, const char* titulo, const char* rejilla, const char* conjunto,
                     const char* clave, QList<ColumnaVisor> columnas, std::function<OrigenFilas&(C&)> origen) -> VistaTabla& {
        VistaTabla t;
        t.accion = QString::fromUtf8(accion);
        t.titulo = QString::fromUtf8(titulo);
        t.rejilla = QString::fromUtf8(rejilla);
        t.conjunto = QString::fromUtf8(conjunto);
        t.campoClave = QString::fromUtf8(clave);
        t.columnas = std::move(columnas);
        t.origen = std::move(origen);
        v << t;
        return v.last();
    };
    vista("actVisualizarHistorico", "Visualizar histórico de emails recibidos (actuales)", "tablaHistorico",
        "tHistorico", "IDAUTO", columnasHistorico(), [](C& c) -> OrigenFilas& { return c.tHistorico; })
        .editarCeldas = true;
    // v.last() is the current-history view that was just appended.
    v.last().reconectar = true;
    vista("actVisualizarHistoricoEmail", "Visualizar histórico de emails recibidos (histórico)", "tablaHistoricoEmail",
        "tHistoricoEmail", "IDAUTO", columnasHistorico(), [](C& c) -> OrigenFilas& { return c.tHistoricoEmail; })
        .editarCeldas = true; // the data set is read-only, so nothing can be changed
    vista("actVisualizarLog", "Visualizar log de sucesos", "tablaLog", "tLog", "ID",
        {col("ID"), col("FECHA", "Fecha"), col("TIPO", "Tipo"), textoSuceso()},
        [](C& c) -> OrigenFilas& { return c.tLog; });
    vista("actVisualizarHistoricoLog", "Visualizar histórico de sucesos", "tablaLogHistorico", "tHistoricoLog", "ID",
        {col("ID"), col("FECHA", "Fecha"), textoSuceso(), col("TIPO", "Tipo")},
        [](C& c) -> OrigenFilas& { return c.tHistoricoLog; })
        .sumarioCuenta = false;
    VistaTabla& cuentas = vista("actVisualizarCuentas", "Visualizar cuentas para comprobar email", "tablaCuentas",
        "tCuentas", "ID",
        {col("ID"), col("EMAIL", "Email"), col("IDENTIFICATIVO", "Identificativo"), col("POP3", "S. POP3"),
            col("USUARIO", "Usuario"), col("ACTIVA", "Activa", true, true),
            col("PREDETERMINADA", "Predeterminada", false, true)},
        [](C& c) -> OrigenFilas& { return c.tCuentas; });
    // etiqueta and detalle are set only on the accounts view (10) and the criteria view (20).
    cuentas.etiqueta = 10;
    cuentas.detalle = true;
    vista("actVisualizarServidoresPOP", "Visualizar servidores POP3", "tablaServidores", "tcServidores", "ID",
        {col("ID"), col("FECHAALTA", "F. alta"), col("NOMBRE", "Nombre"), col("CONFIANZA", "Confianza", true, true),
            col("IP")},
        [](C& c) -> OrigenFilas& { return c.tcServidores; });
    vista("actVisualizarConfianza", "Visualizar cuentas de confianza", "tablaConfianza", "tConfianza", "ID",
        {col("ID"), col("FECHAALTA", "F. Alta"), col("EMAIL", "Email"), col("NOMBRE", "Nombre"), col("IP"),
            col("ACTIVO", "Activo")},
        [](C& c) -> OrigenFilas& { return c.tConfianza; });
    vista("actVisualizarAsuntoConfianza", "Visualizar asuntos de confianza", "tablaAsuntoConfianza", "tAsuntoConfianza",
        "ID",
        {col("ID"), col("ASUNTO", "Asunto"), col("EMAIL", "Email"), col("FECHA", "Fecha"),
            col("ACTIVO", "Activo", true, true)},
        [](C& c) -> OrigenFilas& { return c.tAsuntoConfianza; })
        .quitarFiltro = true;
    VistaTabla& reglas = vista("actVisualizarCriteriosSpam", "Visualizar criterios de Spam (reglas)", "tablaReglas",
        "tReglas", "ID",
        {col("ID"), col("TIPO", "Tipo"), col("DATO", "Dato"), col("OPERADOR", "Operador"),
            col("FECHAALTA", "Fecha alta"), col("ACTIVO", "Activo", true, true), col("FECHAULTIMOUSO")},
        [](C& c) -> OrigenFilas& { return c.tReglas; });
    reglas.quitarFiltro = true;
    reglas.etiqueta = 20;
    reglas.detalle = true;
    vista("actVisualizarAplicacionReglas", "Visualizar aplicación de reglas antispam (actuales)",
        "tablaAplicacionReglas", "tAplicacionRegla", "ID", columnasAplicacion(),
        [](C& c) -> OrigenFilas& { return c.tAplicacionRegla; })
        .quitarFiltro = true;
    vista("actVisualizarAplicacionRHistorico", "Visualizar aplicación de reglas antispam (histórico)",
        "tablaAplicacionReglasHistorico", "tAplicacionReglaHistorico", "ID", columnasAplicacion(),
        [](C& c) -> OrigenFilas& { return c.tAplicacionReglaHistorico; })
        .quitarFiltro = true;
    // The key field is "dato", with the lowercase spelling kept; tcNumReglasApl has no entry in
    // the map in vistasTablas, so this view's tabla stays empty.
    vista("actNumRegApl", "Visualizar número de reglas aplicadas", "tablaNumSpamUt", "tcNumReglasApl", "dato",
        {col("id", "ID Regla"), col("dato", "Regla"), col("Numero", "Nº aplicaciones")},
        [](C& c) -> OrigenFilas& { return c.tcNumReglasApl; })
        .sumarioCuenta = false;
    return v;
}

} // namespace

const QList<VistaTabla>& vistasTablas()
{
    // An immediately invoked lambda: the list is built once, under C++ static-initialisation
    // rules, so the pointers vistaTabla returns stay valid for the program's life.
    static const QList<VistaTabla> v = [] {
        static const QMap<QString, QString> tablas{{QStringLiteral("tLog"), QStringLiteral("log")},
            {QStringLiteral("tHistorico"), QStringLiteral("historico")},
            {QStringLiteral("tHistoricoEmail"), QStringLiteral("historicoalm")},
            {QStringLiteral("tHistoricoLog"), QStringLiteral("historicolog")},
            {QStringLiteral("tCuentas"), QStringLiteral("cuentas")},
            {QStringLiteral("tcServidores"), QStringLiteral("servidorespop")},
            {QStringLiteral("tConfianza"), QStringLiteral("confianza")},
            {QStringLiteral("tAsuntoConfianza"), QStringLiteral("asuntoconfianza")},
            {QStringLiteral("tReglas"), QStringLiteral("criteriosspam")},
            {QStringLiteral("tAplicacionRegla"), QStringLiteral("aplicacionregla")},
            {QStringLiteral("tAplicacionReglaHistorico"), QStringLiteral("aplicacionreglaalm")}};
        QList<VistaTabla> r = construir();
        for (VistaTabla& t : r)
            t.tabla = tablas.value(t.conjunto);
        return r;
    }();
    return v;
}

const VistaTabla* vistaTabla(const QString& accion)
{
    // A linear search: the first view with that action wins, and an unknown action gives nullptr.
    for (const VistaTabla& v : vistasTablas())
        if (v.accion == accion)
            return &v;
    return nullptr;
}

OrigenFilas& abrirConjuntoVista(const VistaTabla& vista)
{
    OrigenFilas& o = vista.origen(conjuntosDatos());
    // quitarFiltro applies only to a ConjuntoDatos, whose filtering is turned off before it opens;
    // a set of neither kind is returned unopened.
    if (auto* c = qobject_cast<ConjuntoDatos*>(&o)) {
        if (vista.quitarFiltro)
            c->establecerFiltrado(false);
        c->abrir();
    } else if (auto* p = qobject_cast<ConsultaPaginada*>(&o)) {
        p->abrir();
    }
    return o;
}

void cerrarTablasVisualizar()
{
    // With no connection there is nothing to close, and conjuntosDatos() is never called.
    if (!md)
        return;
    ConjuntosDatos& c = conjuntosDatos();
    c.tAplicacionReglaHistorico.cerrar();
    c.tLog.cerrar();
    c.tHistoricoEmail.cerrar();
    c.tHistorico.cerrar();
    c.tConfianza.cerrar();
    c.tCuentas.cerrar();
    c.tServidores.cerrar();
    c.tAsuntoConfianza.cerrar();
    c.tReglas.cerrar();
    c.tAplicacionRegla.cerrar();
    c.tHistoricoLog.cerrar();
}
