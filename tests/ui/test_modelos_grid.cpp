// The grid's models without a window: rows, filters, sorting, grouping and footer figures.
#include "ui/rejilla/ModelosGrid.h"

#include "support/EntornoPrueba.h"
#include "ui/Recibidos.h"

#include <QAbstractItemModelTester>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// SetUp opens a SQLite file in the test folder and fills recibidos with four rows. It then loads
// that table's query into modelo and puts filtro over it, so every test starts from all four rows,
// unfiltered and unsorted.
class ModelosGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        datos.abrirSQLite(carpeta.ruta(QStringLiteral("velmoran.db")));
        llenarRecibidos(datos);
        modelo.establecerTabla(QStringLiteral("recibidos"));
        QSqlQuery q = datos.consultar(datos.tcRecibidos.sql);
        modelo.cargar(q);
        filtro.setSourceModel(&modelo);
    }

    // This is a column index in modelo; it is -1 for a field the model does not hold, as the
    // password test shows.
    int col(const QString& campo) const { return modelo.columnaDe(campo); }
    // The column index is taken from modelo, so for filtro this relies on the proxy keeping the
    // source's column layout. Values are returned as text, row by row, in the view's current
    // order.
    QStringList columna(const QAbstractItemModel& m, const QString& campo, int rol = Qt::DisplayRole) const
    {
        QStringList r;
        for (int f = 0; f < m.rowCount(); ++f)
            r << m.index(f, col(campo)).data(rol).toString();
        return r;
    }

    CarpetaPrueba carpeta;
    Tmd datos;
    ModeloTablaDatos modelo;
    FiltroColumnas filtro;
};

TEST(FormatoMiles, EnterosConSeparadorYSignoMenos)
{
    // Cases are checked against a fixed Spanish locale, so the separator is always a dot whatever
    // the machine's locale. Values are rounded to whole numbers: 12.6 gives "13", and -0.4 gives
    // "0" with no minus sign.
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    const struct {
        double valor;
        const char* texto;
    } casos[] = {
        {0, "0"}, {999, "999"}, {1000, "1.000"}, {1234567, "1.234.567"}, {-1234, "-1.234"},
        {12.6, "13"}, {-0.4, "0"}, {1e9, "1.000.000.000"},
    };
    // Streaming c.valor names the failing case in the test output.
    for (const auto& c : casos)
        EXPECT_EQ(formatoMiles(c.valor, es), QString::fromUtf8(c.texto)) << c.valor;
}

TEST_F(ModelosGrid, LaContrasenaNuncaEntraEnElModelo)
{
    EXPECT_EQ(col(QStringLiteral("CONTRASENA")), -1);
    // The model holds every schema column of recibidos except one, the password.
    EXPECT_EQ(modelo.columnCount(), static_cast<int>(Esquema::tabla(QStringLiteral("recibidos"))->columnas.size()) - 1);
    for (int f = 0; f < modelo.rowCount(); ++f)
        EXPECT_FALSE(modelo.fila(f).contains(QStringLiteral("CONTRASENA")));

    // Not even when a grid asks for it by name.
    ColumnaGrid c;
    c.campo = QStringLiteral("contrasena");
    ColumnaGrid asunto;
    asunto.campo = QStringLiteral("ASUNTO");
    modelo.establecerColumnas({c, asunto});
    EXPECT_EQ(modelo.columnCount(), 1);
}

TEST_F(ModelosGrid, CeldasSegunSuTipo)
{
    // Titles from the schema, marks as check boxes, dates in the pinned short format, long texts on one line.
    EXPECT_EQ(modelo.headerData(col(QStringLiteral("TAMANO")), Qt::Horizontal).toString(), QStringLiteral("Tamaño"));
    EXPECT_EQ(modelo.headerData(col(QStringLiteral("IP")), Qt::Horizontal).toString(), QStringLiteral("IP"));
    // Row 1 is the only one marked as deleted. Its display text is empty so only the check box
    // shows, and the flags below keep the mark read-only.
    const QModelIndex eliminado = modelo.index(1, col(QStringLiteral("ELIMINADO")));
    EXPECT_EQ(eliminado.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_EQ(modelo.index(0, col(QStringLiteral("ELIMINADO"))).data(Qt::CheckStateRole).value<Qt::CheckState>(),
        Qt::Unchecked);
    EXPECT_TRUE(eliminado.data(Qt::DisplayRole).toString().isEmpty());
    // Dates are shown as dd/MM/yyyy HH:mm:ss in load order, while RolValor still returns a
    // QDateTime, which the sort by date relies on.
    EXPECT_EQ(columna(modelo, QStringLiteral("FECHA")),
        (QStringList{QStringLiteral("01/12/2026 09:30:00"), QStringLiteral("03/12/2026 10:15:05"),
            QStringLiteral("30/11/2026 23:59:00"), QStringLiteral("02/12/2026 00:00:00")}));
    EXPECT_EQ(modelo.index(0, col(QStringLiteral("FECHA"))).data(ModeloTablaDatos::RolValor).metaType().id(),
        QMetaType::QDateTime);
    EXPECT_EQ(modelo.index(0, col(QStringLiteral("DETALLE"))).data().toString(), QStringLiteral("Received: from a by b"));
    // The size 2345678 is shown grouped with dots.
    EXPECT_EQ(modelo.index(0, col(QStringLiteral("TAMANO"))).data().toString(), QStringLiteral("2.345.678"));
    EXPECT_FALSE(modelo.flags(eliminado).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(modelo.flags(eliminado).testFlag(Qt::ItemIsUserCheckable));
}

TEST_F(ModelosGrid, FiltrosSinMayusculasYQueSeSuman)
{
    // The tester checks the proxy's consistency after every change and aborts on the first
    // violation.
    QAbstractItemModelTester probador(&filtro, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Filters match any part of the text and ignore case, so "gane" matches both "Gane dinero" and
    // "GANE un viaje".
    filtro.establecerFiltro(col(QStringLiteral("ASUNTO")), QStringLiteral("gane"));
    EXPECT_EQ(columna(filtro, QStringLiteral("ASUNTO")),
        (QStringList{QStringLiteral("Gane dinero"), QStringLiteral("GANE un viaje")}));
    // A second column's filter narrows the first one's result rather than replacing it, leaving
    // only the row whose user contains "car".
    filtro.establecerFiltro(col(QStringLiteral("USUARIO")), QStringLiteral("CAR"));
    EXPECT_EQ(columna(filtro, QStringLiteral("ASUNTO")), QStringList{QStringLiteral("GANE un viaje")});
    // A check column is filtered by its letter.
    filtro.establecerFiltro(col(QStringLiteral("USUARIO")), {});
    filtro.establecerFiltro(col(QStringLiteral("ELIMINADO")), QStringLiteral("s"));
    EXPECT_EQ(columna(filtro, QStringLiteral("ASUNTO")), QStringList{QStringLiteral("Gane dinero")});

    // Switched off, no filter is left behind; switched on again, the grid is as it began.
    filtro.establecerActivo(false);
    EXPECT_EQ(filtro.rowCount(), 4);
    filtro.establecerFiltro(col(QStringLiteral("ASUNTO")), QStringLiteral("gane"));
    EXPECT_EQ(filtro.rowCount(), 4);
    filtro.establecerActivo(true);
    EXPECT_EQ(filtro.rowCount(), 4);
    EXPECT_TRUE(filtro.filtro(col(QStringLiteral("ASUNTO"))).isEmpty());
}

TEST_F(ModelosGrid, OrdenPorValorNoPorTexto)
{
    // Ordered as text, "800" would come last; ordered by value it comes first: 800, 1.200, 1.500,
    // 2.345.678.
    filtro.sort(col(QStringLiteral("TAMANO")));
    EXPECT_EQ(columna(filtro, QStringLiteral("TAMANO")),
        (QStringList{QStringLiteral("800"), QStringLiteral("1.200"), QStringLiteral("1.500"), QStringLiteral("2.345.678")}));
    // Descending by date gives 03/12, 02/12, 01/12, 30/11, which is rows 2, 4, 1 and 3. Ordered by
    // the dd/MM text, 30/11 would have come first.
    filtro.sort(col(QStringLiteral("FECHA")), Qt::DescendingOrder);
    EXPECT_EQ(columna(filtro, QStringLiteral("NUMERO")),
        (QStringList{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("3")}));
    filtro.sort(col(QStringLiteral("ASUNTO")));
    EXPECT_EQ(columna(filtro, QStringLiteral("NUMERO")),
        (QStringList{QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1")}));
    // Empty values come first.
    EXPECT_TRUE(valorMenor(QVariant(), QStringLiteral("a")));
    EXPECT_FALSE(valorMenor(QStringLiteral("a"), QVariant()));
}

// A grouped number is found with or without its grouping.
TEST_F(ModelosGrid, FiltroDeNumerosAgrupados)
{
    const struct {
        const char* filtro;
        int filas;
    } casos[] = {{"2345", 1}, {"2.345", 1}, {"1", 2}, {"1.2", 1}, {"9999", 0}};
    // Dots are ignored when matching. "2345" and "2.345" both find 2.345.678; "1" finds 1.200 and
    // 1.500; "1.2" finds only 1.200; "9999" finds nothing.
    for (const auto& c : casos) {
        filtro.establecerFiltro(col(QStringLiteral("TAMANO")), QString::fromUtf8(c.filtro));
        EXPECT_EQ(filtro.rowCount(), c.filas) << c.filtro;
    }
}

TEST_F(ModelosGrid, AgrupaPorUnaYVariasColumnas)
{
    // The grouped model sits on top of filtro and picks up its order, filters and new rows. Group
    // captions are shown in the FECHA column set below.
    ModeloAgrupado agrupado;
    QAbstractItemModelTester probador(&agrupado, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Sorting by NUMERO first gives the rows inside each group a known order.
    filtro.sort(col(QStringLiteral("NUMERO")));
    agrupado.establecerFuente(&filtro);
    agrupado.establecerColumnaTexto(col(QStringLiteral("FECHA")));
    EXPECT_EQ(agrupado.rowCount(), 4); // no grouping: the rows themselves

    agrupado.establecerAgrupacion({col(QStringLiteral("USUARIO"))});
    // Three users give three top-level group rows. Each caption shows the column title, the value
    // and the number of rows in the group.
    ASSERT_EQ(agrupado.rowCount(), 3);
    const QModelIndex ana = agrupado.index(0, col(QStringLiteral("FECHA")));
    EXPECT_TRUE(agrupado.esGrupo(ana));
    EXPECT_EQ(ana.data().toString(), QStringLiteral("Usuario : ana (2)"));
    EXPECT_EQ(agrupado.index(2, col(QStringLiteral("FECHA"))).data().toString(), QStringLiteral("Usuario : carlos (1)"));
    // Child rows are reached through the group's index in column 0.
    const QModelIndex anaCero = agrupado.index(0, 0);
    ASSERT_EQ(agrupado.rowCount(anaCero), 2);
    // Inside a group the rows keep the grid's order.
    EXPECT_EQ(agrupado.index(0, col(QStringLiteral("NUMERO")), anaCero).data().toString(), QStringLiteral("2"));
    EXPECT_EQ(agrupado.index(1, col(QStringLiteral("NUMERO")), anaCero).data().toString(), QStringLiteral("4"));
    // filaFuente gives the row in filtro: the second ana row, number 4, is row 3 once filtro is
    // sorted by NUMERO.
    EXPECT_EQ(agrupado.filaFuente(agrupado.index(1, 0, anaCero)), 3);

    // Two levels: user, then spam mark (shown by its letter).
    agrupado.establecerAgrupacion({col(QStringLiteral("USUARIO")), col(QStringLiteral("SPAM"))});
    // With two levels, ana's group splits into two spam subgroups, and the first caption shows the
    // mark's letter N.
    ASSERT_EQ(agrupado.rowCount(agrupado.index(0, 0)), 2);
    EXPECT_EQ(agrupado.index(0, col(QStringLiteral("FECHA")), agrupado.index(0, 0)).data().toString(),
        QStringLiteral("Spam : N (1)"));

    // Sorting the grouping column descending turns the groups round; new rows and filters regroup.
    agrupado.sort(col(QStringLiteral("USUARIO")), Qt::DescendingOrder);
    EXPECT_EQ(agrupado.index(0, col(QStringLiteral("FECHA"))).data().toString(), QStringLiteral("Usuario : carlos (1)"));
    // A row added to the base model passes through filtro into the groups, adding a fourth user
    // group.
    modelo.agregarFila(QVariantMap{{QStringLiteral("USUARIO"), QStringLiteral("dora")}, {QStringLiteral("SPAM"), QStringLiteral("N")}});
    EXPECT_EQ(agrupado.rowCount(), 4);
    // The filter ignores case, so "R" keeps the users dora and carlos.
    filtro.establecerFiltro(col(QStringLiteral("USUARIO")), QStringLiteral("R"));
    EXPECT_EQ(agrupado.rowCount(), 2); // dora, carlos
}

TEST_F(ModelosGrid, SumarioSobreLasFilasFiltradas)
{
    const int tamano = col(QStringLiteral("TAMANO"));
    // The sum covers only the rows filtro shows: 2345678 + 1200 + 1500 + 800 = 2349178, grouped as
    // "2.349.178".
    EXPECT_EQ(textoSumario(filtro, tamano, TipoSumario::Suma, true), QStringLiteral("2.349.178"));
    EXPECT_EQ(textoSumario(filtro, col(QStringLiteral("NUMERO")), TipoSumario::Cuenta, false), QStringLiteral("4"));
    filtro.establecerFiltro(col(QStringLiteral("ASUNTO")), QStringLiteral("gane"));
    // With "gane", only 1200 + 1500 = 2700 remain; a count over two rows gives "2".
    EXPECT_EQ(textoSumario(filtro, tamano, TipoSumario::Suma, true), QStringLiteral("2.700"));
    EXPECT_EQ(textoSumario(filtro, col(QStringLiteral("IDAUTO")), TipoSumario::Cuenta, false), QStringLiteral("2"));
    filtro.establecerFiltro(col(QStringLiteral("ASUNTO")), QStringLiteral("nada así"));
    // With no rows left, the sum shows "0" rather than an empty text.
    EXPECT_EQ(textoSumario(filtro, tamano, TipoSumario::Suma, true), QStringLiteral("0"));
}

TEST_F(ModelosGrid, FilaNuevaSinReleerYCargaQueReemplaza)
{
    QAbstractItemModelTester probador(&modelo, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The field key "asunto" is matched regardless of case. The date text is turned into the
    // display format, and a field that is left out shows empty.
    modelo.agregarFila(QVariantMap{{QStringLiteral("asunto"), QStringLiteral("Nuevo")},
        {QStringLiteral("FECHA"), QStringLiteral("2026-12-05 08:00:00")}, {QStringLiteral("CONTRASENA"), QStringLiteral("x")}});
    ASSERT_EQ(modelo.rowCount(), 5);
    EXPECT_EQ(modelo.index(4, col(QStringLiteral("ASUNTO"))).data().toString(), QStringLiteral("Nuevo"));
    EXPECT_EQ(modelo.index(4, col(QStringLiteral("FECHA"))).data().toString(), QStringLiteral("05/12/2026 08:00:00"));
    EXPECT_TRUE(modelo.index(4, col(QStringLiteral("USUARIO"))).data().toString().isEmpty());
    QSqlQuery q = datos.consultar(datos.tcRecibidos.sql);
    // cargar replaces the rows instead of adding to them, so the row added without re-reading
    // disappears and four remain.
    modelo.cargar(q);
    EXPECT_EQ(modelo.rowCount(), 4);
}

} // namespace
