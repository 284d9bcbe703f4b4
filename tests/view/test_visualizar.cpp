// The table viewer's data sets: the rule count, filters switched off, large tables read by pages.
#include "db/ConjuntosDatos.h"
#include "view/DefinicionesVisualizar.h"

#include "core/Errores.h"
#include "support/DialogosGuion.h"
#include "support/EntornoPrueba.h"

namespace {

using namespace Qt::StringLiterals;

class Visualizar : public PruebaBD {
protected:
    QStringList filas(const OrigenFilas& o, const QStringList& campos) const
    {
        QStringList r;
        for (int f = 0; f < o.numFilas(); ++f) {
            QStringList v;
            for (const QString& c : campos)
                v << o.valor(f, o.indiceCampo(c)).toString();
            r << v.join(u'|');
        }
        return r;
    }
    qint64 criterio(const QString& dato, const QString& activo = u"S"_s)
    {
        return datos->insertar(u"criteriosspam"_s,
            {{u"TIPO"_s, u"ASUNTO"_s}, {u"DATO"_s, dato}, {u"OPERADOR"_s, u"EXACTA"_s}, {u"ACTIVO"_s, activo}});
    }
    void aplicar(qint64 idRegla, int veces)
    {
        for (int i = 0; i < veces; ++i)
            datos->insertar(u"aplicacionreglaalm"_s, {{u"ID"_s, idRegla * 100 + i}, {u"IDREGLA"_s, idRegla}});
    }
    void historico(int n, const QString& tabla = u"historicoalm"_s)
    {
        for (int i = 1; i <= n; ++i)
            datos->insertar(tabla, {{u"IDAUTO"_s, i}, {u"ID"_s, u"id%1"_s.arg(i)},
                                       {u"ASUNTO"_s, i % 5 == 0 ? u"Oferta ÚNICA %1"_s.arg(i) : u"Hola %1"_s.arg(i)},
                                       {u"CONTRASENA"_s, u"secreta"_s}, {u"SPAM"_s, i % 5 == 0 ? u"S"_s : u"N"_s},
                                       {u"FECHA"_s, QDateTime(QDate(2024, 1, 1 + i % 28), QTime(10, 0))}});
    }
    DialogosGuion guion;
};
VELMORAN_EN_AMBOS_MOTORES(Visualizar);

TEST_P(Visualizar, RecuentoDeReglasSoloLasAplicadasMasDeUnaVezLaMasUsadaPrimero)
{
    const qint64 una = criterio(u"una vez"_s);
    const qint64 tres = criterio(u"tres veces"_s);
    const qint64 dos = criterio(u"dos veces"_s);
    criterio(u"nunca"_s);
    aplicar(una, 1);
    aplicar(tres, 3);
    aplicar(dos, 2);
    ConjuntoDatos& t = conjuntosDatos().tcNumReglasApl;
    t.abrir();
    EXPECT_EQ(filas(t, {u"dato"_s, u"Numero"_s}), (QStringList{u"tres veces|3"_s, u"dos veces|2"_s}));
    EXPECT_EQ(t.valor(0, t.indiceCampo(u"id"_s)).toLongLong(), tres);
}

TEST_P(Visualizar, CriteriosConFiltroPuestoSeListanTodos)
{
    criterio(u"a"_s, u"S"_s);
    criterio(u"b"_s, u"N"_s);
    ConjuntoDatos& t = conjuntosDatos().tReglas;
    t.establecerFiltro(u"ACTIVO = 'S'"_s);
    t.abrir();
    ASSERT_EQ(t.numFilas(), 1) << "the filter works while it is on";
    t.cerrar();
    OrigenFilas& o = abrirConjuntoVista(*vistaTabla(u"actVisualizarCriteriosSpam"_s));
    EXPECT_EQ(filas(o, {u"DATO"_s}), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_FALSE(t.filtrado()) << "the filter stays off after the viewer";
    EXPECT_EQ(t.filtro(), u"ACTIVO = 'S'"_s) << "its text stays";
}

TEST_P(Visualizar, CerrarTablasNoCierraLasDosConsultas)
{
    ConjuntosDatos& c = conjuntosDatos();
    c.tCuentas.abrir();
    c.tcServidores.abrir();
    c.tcNumReglasApl.abrir();
    c.tHistoricoEmail.abrir();
    cerrarTablasVisualizar();
    EXPECT_FALSE(c.tCuentas.activo());
    EXPECT_FALSE(c.tHistoricoEmail.activo());
    EXPECT_TRUE(c.tcServidores.activo());
    EXPECT_TRUE(c.tcNumReglasApl.activo());
}

TEST_P(Visualizar, NingunaVistaLeeUnaContrasena)
{
    for (const VistaTabla& v : vistasTablas()) {
        SCOPED_TRACE(v.accion.toStdString());
        for (const ColumnaVisor& c : v.columnas)
            EXPECT_NE(c.campo.toUpper(), u"CONTRASENA"_s);
    }
    ConjuntosDatos& c = conjuntosDatos();
    EXPECT_EQ(c.tHistoricoEmail.indiceCampo(u"CONTRASENA"_s), -1) << "the large tables never read it";
    EXPECT_EQ(c.tHistorico.indiceCampo(u"CONTRASENA"_s), -1);
}

TEST_P(Visualizar, TablaGrandeSeLeePorPaginasYLaBaseFiltraYOrdena)
{
    historico(45);
    ConsultaPaginada t(u"tHistoricoEmail"_s, u"historicoalm"_s, u"IDAUTO"_s, true, 10, 2);
    t.abrir();
    EXPECT_EQ(t.numFilas(), 45);
    EXPECT_EQ(t.filasEnMemoria(), 0) << "opening only counts";
    const int idauto = t.indiceCampo(u"IDAUTO"_s);
    const int asunto = t.indiceCampo(u"ASUNTO"_s);
    EXPECT_EQ(t.valor(0, idauto).toLongLong(), 1);
    EXPECT_EQ(t.valor(44, idauto).toLongLong(), 45);
    EXPECT_EQ(t.valor(25, idauto).toLongLong(), 26);
    EXPECT_LE(t.filasEnMemoria(), 20) << "no more than two pages are held";

    // Filters without regard to case, accented letters included, over the whole table.
    t.establecerFiltroCampo(asunto, u"OFERTA"_s);
    EXPECT_EQ(t.numFilas(), 9);
    t.establecerFiltroCampo(asunto, u"oferta única"_s);
    EXPECT_EQ(t.numFilas(), 9);
    EXPECT_TRUE(t.valor(8, asunto).toString().startsWith(u"Oferta ÚNICA"_s));
    t.establecerFiltroCampo(t.indiceCampo(u"FECHA"_s), u"/01/2024"_s);
    EXPECT_EQ(t.numFilas(), 9) << "a date is matched by the text the grid shows";
    t.establecerFiltroCampo(t.indiceCampo(u"FECHA"_s), QString());
    // "%" and "_" are letters in a filter.
    t.establecerFiltroCampo(asunto, u"%"_s);
    EXPECT_EQ(t.numFilas(), 0);
    t.establecerFiltroCampo(asunto, QString());
    EXPECT_EQ(t.numFilas(), 45);

    t.ordenarPor(idauto, Qt::DescendingOrder);
    EXPECT_EQ(t.valor(0, idauto).toLongLong(), 45);
    EXPECT_EQ(t.valor(44, idauto).toLongLong(), 1);
    t.ordenarPor(-1, Qt::AscendingOrder);
    EXPECT_EQ(t.valor(0, idauto).toLongLong(), 1);

    EXPECT_THROW(t.escribir(0, asunto, u"x"_s), ErrorBaseDatos) << "the archive is read-only";
    EXPECT_THROW(t.eliminarFila(0), ErrorBaseDatos);
}

TEST_P(Visualizar, HistoricoActualSeEditaYSeBorraPorSuClave)
{
    historico(3, u"historico"_s);
    ConsultaPaginada& t = conjuntosDatos().tHistorico;
    t.abrir();
    const int asunto = t.indiceCampo(u"ASUNTO"_s);
    t.escribir(1, asunto, QString(300, u'a'));
    EXPECT_EQ(valor(u"select ASUNTO from historico where IDAUTO = 2"_s).toString(), QString(250, u'a'));
    EXPECT_EQ(t.valor(1, asunto).toString(), QString(250, u'a'));
    t.eliminarFila(0);
    EXPECT_EQ(t.numFilas(), 2);
    EXPECT_EQ(columna(u"select IDAUTO from historico order by IDAUTO"_s), (QStringList{u"2"_s, u"3"_s}));
}

} // namespace
