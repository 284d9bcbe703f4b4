// The "Papelera" window: the copies listed newest first, opened in the viewer, saved as
// .eml, removed, and the criterion that caught one removed; reached from " E-Mail ".
#include "ui/papelera/TformPapelera.h"

#include "support/EntornoPrueba.h"
#include "support/VentanaPrueba.h"
#include "support/ventanas/DialogosGuionVentanas.h"
#include "ui/comun/TamanoVentana.h"
#include "ui/principal/TformMenuPrincipal.h"
#include "ui/rejilla/DataGrid.h"
#include "ui/visor/TformVisualizarEmail.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QByteArray factura = QByteArrayLiteral("From: Ana <ana@a.es>\r\nSubject: factura\r\n\r\nimporte 10\r\n");
// The body is UTF-8 with a charset header, so the viewer has to decode the accented characters for
// the later check to match.
const QByteArray oferta = QByteArrayLiteral(
    "From: spam@b.es\r\nSubject: oferta\r\nContent-Type: text/plain; charset=utf-8\r\n\r\ncompre ya, ca\xC3\xB1\xC3\xB3n\r\n");

// The copy is tied to an ASUNTO criterion with operator EXACTA and value dato, which the grid
// shows as "ASUNTO (EXACTA): dato"; dato also forms the message id.
OrigenCopia origen(const QString& dato)
{
    return {QStringLiteral("cuenta@x.es"), QStringLiteral("pop.x.es"), QStringLiteral("u"), QStringLiteral("<%1@x>").arg(dato),
        QStringLiteral("Asunto"), QStringLiteral("ASUNTO"), QStringLiteral("EXACTA"), dato, {}, {}};
}

class PapeleraVentana : public PruebaBD {
protected:
    // The current row made the one shown at position `fila`.
    QVariantMap mostrada(DataGrid* g, int fila)
    {
        // Column 0 is enough, because filaActual returns the whole row. Positions follow the
        // view's order, so position 0 is the newest copy.
        QTreeView* v = g->vista();
        v->setCurrentIndex(v->model()->index(fila, 0));
        return g->filaActual();
    }
    // The values are sorted, so the comparisons do not depend on insertion order.
    QStringList criterios() const { return columna(QStringLiteral("select DATO from criteriosspam order by DATO")); }

    DialogosGuionVentanas guion;
    VentanaPrueba principal;
};
INSTANTIATE_TEST_SUITE_P(SQLite, PapeleraVentana, ::testing::Values(MotorBD::SQLite));

TEST_P(PapeleraVentana, ListaAbreGuardaQuitaElCriterioYElimina)
{
    // One active criterion is added per copy, so Quitar criterio has exactly one matching
    // criterion to remove.
    for (const char* dato : {"factura", "oferta"})
        datos->tCriteriosSpam.insertar({{QStringLiteral("TIPO"), QStringLiteral("ASUNTO")}, {QStringLiteral("DATO"), QString::fromLatin1(dato)},
            {QStringLiteral("OPERADOR"), QStringLiteral("EXACTA")}, {QStringLiteral("ACTIVO"), QStringLiteral("S")}});
    const QDateTime ahora = QDateTime::currentDateTime();
    // The deletion times are two days ago for factura and one hour ago for oferta, so oferta must
    // be listed first.
    const QString rutaFactura = Papelera::guardar(factura, origen(QStringLiteral("factura")), ahora.addDays(-2));
    const QString rutaOferta = Papelera::guardar(oferta, origen(QStringLiteral("oferta")), ahora.addSecs(-3600));

    TformPapelera f(principal);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Papelera"));
    DataGrid* g = f.tablaPapelera;
    ASSERT_EQ(g->filasVisibles(), 2);
    const QVariantMap primera = mostrada(g, 0);
    EXPECT_EQ(primera.value(QStringLiteral("ASUNTO")).toString(), QStringLiteral("oferta")) << "newest first";
    EXPECT_EQ(primera.value(QStringLiteral("REMITENTE")).toString(), QStringLiteral("spam@b.es"));
    EXPECT_EQ(primera.value(QStringLiteral("CUENTA")).toString(), QStringLiteral("cuenta@x.es"));
    EXPECT_EQ(primera.value(QStringLiteral("TAMANO")).toLongLong(), oferta.size());
    EXPECT_EQ(primera.value(QStringLiteral("CRITERIO")).toString(), QStringLiteral("ASUNTO (EXACTA): oferta"));
    // The comparison is made in whole seconds, so sub-second parts of ahora do not matter.
    EXPECT_EQ(primera.value(QStringLiteral("FECHAELIMINACION")).toDateTime().toSecsSinceEpoch(),
        ahora.addSecs(-3600).toSecsSinceEpoch());
    EXPECT_EQ(mostrada(g, 1).value(QStringLiteral("REMITENTE")).toString(), QStringLiteral("Ana <ana@a.es>"));

    // Abrir: the program's own viewer shows it.
    mostrada(g, 0);
    f.bAbrir->click();
    const QList<TformVisualizarEmail*> visores = f.findChildren<TformVisualizarEmail*>();
    ASSERT_EQ(visores.size(), 1) << guion.registro.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(visores[0]->mDatos->toPlainText().contains(QStringLiteral("Asunto: oferta")));
    EXPECT_TRUE(visores[0]->txtParte[0]->toPlainText().contains(QStringLiteral("compre ya, cañón")));
    visores[0]->close();

    // Guardar como...: the message as the server held it, our headers left out.
    const QString eml = carpeta->ruta(QStringLiteral("guardado.eml"));
    // The scripted file dialog checks the "eml" suffix, picks the path and accepts. The saved
    // bytes must equal the original message exactly.
    guion.manejadores.push_back([&](QDialog& d) {
        auto& selector = dynamic_cast<QFileDialog&>(d);
        EXPECT_EQ(selector.defaultSuffix(), QStringLiteral("eml"));
        selector.selectFile(eml);
        return int(QDialog::Accepted);
    });
    f.bGuardarComo->click();
    QFile guardado(eml);
    ASSERT_TRUE(guardado.open(QIODevice::ReadOnly));
    EXPECT_EQ(guardado.readAll(), oferta);

    // Quitar criterio: only the criterion that caught this message goes, after Yes.
    guion.respuestas = {false, true};
    f.bQuitarCriterio->click();
    EXPECT_EQ(criterios(), (QStringList{QStringLiteral("factura"), QStringLiteral("oferta")}));
    f.bQuitarCriterio->click();
    EXPECT_EQ(criterios(), QStringList{QStringLiteral("factura")});

    // Eliminar: No keeps it; Yes removes the file and the row.
    guion.registro.clear();
    guion.respuestas = {false, true};
    f.bEliminar->click();
    EXPECT_TRUE(QFile::exists(rutaOferta));
    mostrada(g, 0);
    f.bEliminar->click();
    EXPECT_FALSE(QFile::exists(rutaOferta));
    EXPECT_TRUE(QFile::exists(rutaFactura));
    EXPECT_EQ(g->filasVisibles(), 1);
    const QString pregunta = QStringLiteral("pregunta: ¿Está seguro que desea eliminar definitivamente la copia del E-Mail \"oferta\"?");
    // Both clicks ask the same question, quoting the subject of the current copy.
    EXPECT_EQ(guion.registro, (QStringList{pregunta, pregunta}));
}

// "Abrir" shows the copy in front of the Papelera window, and the window keeps its size.
TEST_P(PapeleraVentana, ElVisorSaleDelanteYElTamanoSeRecuerda)
{
    // One copy is enough for the viewer and the size checks.
    Papelera::guardar(factura, origen(QStringLiteral("factura")), QDateTime::currentDateTime());
    {
        TformPapelera f(principal);
        f.resize(700, 460);
        f.show();
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        mostrada(f.tablaPapelera, 0);
        f.bAbrir->click();
        const QList<TformVisualizarEmail*> visores = f.findChildren<TformVisualizarEmail*>();
        ASSERT_EQ(visores.size(), 1);
        // Modal to the Papelera, which is modal itself: every desktop keeps it above it.
        EXPECT_EQ(visores[0]->windowModality(), Qt::WindowModal);
        // A dialog of the Papelera: a click on the Papelera does not bury it.
        EXPECT_EQ(visores[0]->windowType(), Qt::Dialog);
        ASSERT_NE(visores[0]->windowHandle(), nullptr);
        EXPECT_EQ(visores[0]->windowHandle()->transientParent(), f.windowHandle());
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == visores[0]->windowHandle(); }, 5000));
        f.raise();
        f.activateWindow();
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeModalWidget(), visores[0]);
        visores[0]->close();
        // The window is closed before the block ends. The next instance opening at 700×460 shows
        // that the size was kept.
        f.done(QDialog::Rejected);
    }
    TformPapelera otra(principal);
    EXPECT_EQ(otra.size(), QSize(700, 460));

    // Kept larger than this screen: it comes back whole, frame on the screen.
    otra.resize(5000, 4000);
    // A saved size larger than the screen must come back limited to the primary screen's available
    // area.
    guardarTamanoVentana(otra);
    TformPapelera grande(principal);
    const QRect disponible = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(grande.width(), disponible.width());
    EXPECT_LE(grande.height(), disponible.height());
}

TEST_P(PapeleraVentana, SinCopiasAvisaYElMenuEMailLaAbre)
{
    TformPapelera f(principal);
    EXPECT_EQ(f.tablaPapelera->filasVisibles(), 0);
    // With no copies listed, each of the four buttons warns once and does nothing else, so the log
    // holds four identical warnings.
    for (QPushButton* b : {f.bAbrir, f.bGuardarComo, f.bEliminar, f.bQuitarCriterio})
        b->click();
    EXPECT_EQ(guion.registro, QStringList(4, QStringLiteral("aviso: No hay ninguna copia seleccionada.")));

    TformMenuPrincipal ventana;
    guion.registro.clear();
    // The menu's actPapelera action opens TformPapelera as a dialog; the handler rejects it, and
    // the log records it by object name.
    guion.manejadores.push_back([](QDialog& d) {
        EXPECT_NE(dynamic_cast<TformPapelera*>(&d), nullptr);
        return int(QDialog::Rejected);
    });
    ventana.accion(QStringLiteral("actPapelera"))->trigger();
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("dialogo: formPapelera")});
}

} // namespace
