// The table viewer over a large table: filters after a pause in typing, reads beside the
// window, what a newer filter or order supersedes never shown, the count shown as pending.
#include "ui/tablas/TformVisualizar.h"

#include "db/ConjuntosDatos.h"
#include "support/EntornoPrueba.h"
#include "support/ventanas/DialogosGuionVentanas.h"
#include "ui/rejilla/DataGrid.h"
#include "view/DefinicionesVisualizar.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

class VisualizarTablas : public PruebaBD {
protected:
    void SetUp() override
    {
        PruebaBD::SetUp();
        // Senders u1@ to u20@; one subject in three an offer.
        for (int i = 1; i <= 60; ++i)
            datos->insertar(u"historicoalm"_s,
                {{u"IDAUTO"_s, i}, {u"ID"_s, u"id%1"_s.arg(i)}, {u"DESDE"_s, u"u%1@correo.es"_s.arg(i % 20 + 1)},
                    {u"ASUNTO"_s, i % 3 == 0 ? u"Oferta %1"_s.arg(i) : u"Aviso %1"_s.arg(i)},
                    {u"FECHA"_s, QDateTime(QDate(2024, 3, 1 + i % 28), QTime(8, 0))}});
        visor = std::make_unique<TformVisualizar>();
        visor->mostrarVista(*vistaTabla(u"actVisualizarHistoricoEmail"_s));
        visor->show();
        g = visor->rejilla(u"tablaHistoricoEmail"_s);
        esperar();
    }
    void TearDown() override
    {
        EXPECT_TRUE(guion.registro.filter(u"error"_s).isEmpty()) << guion.registro.join(u'\n').toStdString();
        visor.reset();
        PruebaBD::TearDown();
    }
    void esperar() const { ASSERT_TRUE(QTest::qWaitFor([this] { return !g->buscando(); }, 20000)); }
    int col(const QString& campo) const { return g->modelo()->columnaDe(campo); }
    QLineEdit* caja(const QString& campo) const { return g->cabecera()->editor(col(campo)); }
    ConsultaPaginada& tabla() const { return conjuntosDatos().tHistoricoEmail; }
    // What a cell shows once its row has arrived; empty before.
    QString celda(int fila, const QString& campo) const
    {
        const QModelIndex i = g->modelo()->index(fila, col(campo));
        return i.isValid() && tabla().filaLeida(fila) ? i.data().toString() : QString();
    }
    // Records the first row's value of a field each time rows reach the grid.
    void anotarPrimeraFila(const QString& campo, QStringList& vistas) const
    {
        const auto anotar = [this, campo, &vistas] {
            const QString v = celda(0, campo);
            if (!v.isEmpty() && (vistas.isEmpty() || vistas.last() != v))
                vistas << v;
        };
        QObject::connect(g->modelo(), &QAbstractItemModel::dataChanged, g, anotar);
        QObject::connect(g->modelo(), &QAbstractItemModel::rowsInserted, g, anotar);
        QObject::connect(g->modelo(), &QAbstractItemModel::modelReset, g, anotar);
    }

    DialogosGuionVentanas guion;
    std::unique_ptr<TformVisualizar> visor;
    DataGrid* g = nullptr;
};
VELMORAN_EN_AMBOS_MOTORES(VisualizarTablas);

TEST_P(VisualizarTablas, FiltroEscritoDeprisaPideUnaSolaBusqueda)
{
    ASSERT_EQ(g->filasVisibles(), 60);
    const int desde = tabla().indiceCampo(u"DESDE"_s);
    QSignalSpy busquedas(&tabla(), &OrigenFilas::filasRecargadas);
    QTest::keyClicks(caja(u"DESDE"_s), u"u9@"_s);
    EXPECT_TRUE(tabla().filtroCampo(desde).isEmpty()) << "nothing is asked while the keys come";
    EXPECT_TRUE(g->buscando());
    esperar();
    EXPECT_EQ(busquedas.count(), 1);
    EXPECT_EQ(tabla().filtroCampo(desde), u"u9@"_s);
    EXPECT_EQ(g->filasVisibles(), 3);
    EXPECT_EQ(celda(0, u"DESDE"_s), u"u9@correo.es"_s);

    // A pause longer than the wait between keys: each part is searched for.
    busquedas.clear();
    QTest::keyClick(caja(u"DESDE"_s), Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return busquedas.count() == 1; }, 20000));
    QTest::keyClick(caja(u"DESDE"_s), Qt::Key_Backspace);
    esperar();
    EXPECT_EQ(busquedas.count(), 2);
    EXPECT_EQ(tabla().filtroCampo(desde), u"u"_s);

    // Enter does not wait.
    busquedas.clear();
    QTest::keyClicks(caja(u"DESDE"_s), u"1"_s);
    QTest::keyClick(caja(u"DESDE"_s), Qt::Key_Return);
    EXPECT_EQ(tabla().filtroCampo(desde), u"u1"_s);
    EXPECT_EQ(busquedas.count(), 1);
    esperar();
    EXPECT_EQ(busquedas.count(), 1);
}

TEST_P(VisualizarTablas, UnOrdenOUnFiltroNuevosNoDejanLlegarLoPedidoAntes)
{
    // Rows that arrive, counts that grow or shrink: the model stays one a view can trust.
    QAbstractItemModelTester probador(g->modelo(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList vistas;
    anotarPrimeraFila(u"IDAUTO"_s, vistas);
    // The first order's page is asked for by the painting, then the second order comes.
    g->vista()->sortByColumn(col(u"ASUNTO"_s), Qt::AscendingOrder);
    g->vista()->viewport()->repaint();
    g->vista()->sortByColumn(col(u"IDAUTO"_s), Qt::DescendingOrder);
    g->vista()->viewport()->repaint();
    esperar();
    EXPECT_EQ(vistas, QStringList{u"60"_s}) << "the rows sorted by subject never reached the grid";
    EXPECT_EQ(g->filasVisibles(), 60);

    vistas.clear();
    QStringList remitentes;
    anotarPrimeraFila(u"DESDE"_s, remitentes);
    g->establecerFiltro(u"DESDE"_s, u"u1"_s);
    g->establecerFiltro(u"DESDE"_s, u"u2@"_s);
    esperar();
    EXPECT_EQ(remitentes, QStringList{u"u2@correo.es"_s}) << "the rows of the first filter never reached the grid";
    EXPECT_EQ(g->filasVisibles(), 3);
    EXPECT_EQ(g->sumario(u"IDAUTO"_s), u"3"_s);
}

TEST_P(VisualizarTablas, MientrasSeCuentaElPieDiceBuscando)
{
    auto* pie = g->findChild<QLabel*>(u"sumario_IDAUTO"_s);
    auto* buscando = g->findChild<QLabel*>(u"lBuscando"_s);
    ASSERT_TRUE(pie && buscando);
    EXPECT_TRUE(pie->text().contains(u"60"_s));
    EXPECT_FALSE(buscando->isVisibleTo(visor.get()));

    g->establecerFiltro(u"ASUNTO"_s, u"oferta"_s);
    // Until the database answers, the grid says so instead of a number it does not have.
    EXPECT_EQ(g->sumario(u"IDAUTO"_s), u"buscando..."_s);
    EXPECT_TRUE(pie->text().contains(u"buscando..."_s));
    EXPECT_TRUE(buscando->isVisibleTo(visor.get()));
    esperar();
    EXPECT_EQ(g->sumario(u"IDAUTO"_s), u"20"_s);
    EXPECT_TRUE(pie->text().contains(u"20"_s));
    EXPECT_FALSE(buscando->isVisibleTo(visor.get()));
}

TEST_P(VisualizarTablas, ControlFinEnUnaTablaOrdenadaMuestraLaUltimaFila)
{
    g->vista()->sortByColumn(col(u"DESDE"_s), Qt::AscendingOrder);
    g->vista()->setFocus();
    QTest::keyClick(g->vista(), Qt::Key_End, Qt::ControlModifier);
    g->vista()->viewport()->repaint();
    esperar();
    const QModelIndex actual = g->vista()->currentIndex();
    EXPECT_EQ(actual.row(), 59);
    // The last of u9@ (the largest sender as text), the largest key among its ties.
    EXPECT_EQ(celda(59, u"DESDE"_s), u"u9@correo.es"_s);
    EXPECT_EQ(celda(59, u"IDAUTO"_s), u"48"_s);
    EXPECT_EQ(g->claveActual().toLongLong(), 48);
}

// What a slow database does every time: the rows come after the grid took the focus, so
// no row is current yet when the key comes.
TEST_P(VisualizarTablas, ControlFinSinFilaActualMuestraLaUltimaFila)
{
    g->vista()->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(visor.get()));
    g->establecerFiltro(u"DESDE"_s, u"u9@"_s);
    esperar();
    ASSERT_EQ(g->filasVisibles(), 3);
    ASSERT_TRUE(g->vista()->hasFocus());
    ASSERT_FALSE(g->vista()->currentIndex().isValid());
    QTest::keyClick(g->vista(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g->vista()->currentIndex().row(), 2);
    EXPECT_EQ(g->claveActual().toLongLong(), 48);
}

// Pages of ten rows: the first page shows before the count, which then adds the rest;
// a filter starts again from none; a sort keeps the rows. Any order of arrival leaves a
// model a view can trust.
TEST_P(VisualizarTablas, ModeloDeUnaTablaPaginadaCoherenteLleguenComoLleguen)
{
    ConsultaPaginada t(u"tHistoricoEmail"_s, u"historicoalm"_s, u"IDAUTO"_s, true, 10, 2);
    ModeloTablaDatos m;
    m.establecerTabla(u"historicoalm"_s);
    QAbstractItemModelTester probador(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.enlazar(&t);
    t.abrir();
    ASSERT_TRUE(t.esperar());
    EXPECT_EQ(m.rowCount(), 60);
    const int asunto = m.columnaDe(u"ASUNTO"_s);
    const int idauto = m.columnaDe(u"IDAUTO"_s);
    t.establecerFiltroCampo(t.indiceCampo(u"ASUNTO"_s), u"oferta"_s);
    EXPECT_EQ(m.rowCount(), 0) << "nothing of the old rows stays while the new ones are searched for";
    ASSERT_TRUE(t.esperar());
    EXPECT_EQ(m.rowCount(), 20);
    t.ordenarPor(t.indiceCampo(u"IDAUTO"_s), Qt::DescendingOrder);
    EXPECT_EQ(m.rowCount(), 20);
    m.index(19, idauto).data();
    ASSERT_TRUE(t.esperar());
    EXPECT_EQ(m.index(19, idauto).data(ModeloTablaDatos::RolValor).toLongLong(), 3);
    EXPECT_EQ(m.index(19, asunto).data().toString(), u"Oferta 3"_s);
    t.cerrar();
    EXPECT_EQ(m.rowCount(), 0);
}

} // namespace

namespace {

using namespace Qt::StringLiterals;

// A log text longer than its column can be read whole: the column grows with the window,
// and Enter (or a double click) on the row opens it in a window of its own, wrapped.
class LogEnElVisor : public PruebaBD {
protected:
    DialogosGuionVentanas guion;
};
VELMORAN_EN_AMBOS_MOTORES(LogEnElVisor);

TEST_P(LogEnElVisor, ElTextoLargoSeEnsanchaYSeLeeEntero)
{
    const QString largo = u"Error al leer email: ErrorConexion : El emisor del certificado del servidor pop.ejemplo.es no ha "
                          "podido ser hallado; indique en Configuración el fichero PEM de la autoridad que lo firmó o "
                          "pida al administrador del servidor un certificado de una autoridad reconocida."_s;
    datos->insertar(u"log"_s, {{u"FECHA"_s, QDateTime(QDate(2024, 3, 1), QTime(8, 0))}, {u"TEXTO"_s, largo}, {u"TIPO"_s, u"Error"_s}});
    TformVisualizar visor;
    visor.mostrarVista(*vistaTabla(u"actVisualizarLog"_s));
    visor.resize(600, 300);
    visor.show();
    DataGrid* g = visor.rejilla(u"tablaLog"_s);
    ASSERT_TRUE(QTest::qWaitFor([g] { return !g->buscando() && g->filasVisibles() == 1; }, 20000));
    const int texto = g->modelo()->columnaDe(u"TEXTO"_s);
    const int estrecha = g->cabecera()->sectionSize(texto);
    // The date keeps the width it needs once the rows are bound to the table.
    EXPECT_GT(g->cabecera()->sectionSize(g->modelo()->columnaDe(u"FECHA"_s)),
        g->vista()->fontMetrics().horizontalAdvance(u"00/00/0000 00:00:00"_s));
    visor.resize(1200, 300);
    QCoreApplication::processEvents();
    EXPECT_GT(g->cabecera()->sectionSize(texto), estrecha + 500) << "the text takes the room the window gained";

    QString visto;
    guion.manejadores.push_back([&](QDialog& d) {
        visto = d.findChild<QPlainTextEdit*>(u"mTexto"_s)->toPlainText();
        return QDialog::Accepted;
    });
    g->vista()->setCurrentIndex(g->vista()->model()->index(0, texto));
    QTest::keyClick(g->vista(), Qt::Key_Return);
    EXPECT_EQ(guion.registro, QStringList{u"dialogo: formFilaCompleta"_s});
    // As the log keeps it: up to its column's length.
    EXPECT_TRUE(visto.endsWith(u"\n\n"_s + largo.left(255))) << visto.toStdString();
    EXPECT_TRUE(visto.contains(u"Tipo: Error"_s)) << visto.toStdString();
}

} // namespace
