// The message viewer window: its layout, its closing and the timer, opening attachments, and F2 on a real message.
#include "ui/visor/TformVisualizarEmail.h"

#include "support/EntornoPrueba.h"
#include "support/ServidorDovecot.h"
#include "support/VentanaPrueba.h"
#include "support/ventanas/DialogosGuionVentanas.h"
#include "support/ventanas/HijoVentana.h"
#include "ui/principal/TformMenuPrincipal.h"
#include "ui/rejilla/DataGrid.h"
#include "view/MensajesVisor.h"
#include "view/VisorCorreo.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Builds viewer content with three text parts, where the third is an empty string, and partesTexto
// set to 3. The layout test relies on this to show that every part counted in partesTexto gets an
// upper-case "PARTE n" title, even an empty one. There are no attachments unless some are passed
// in.
ContenidoVisor contenidoDePrueba(const QStringList& adjuntos = {})
{
    ContenidoVisor c;
    c.remitente = QStringLiteral("Ana López <ana@ejemplo.es>");
    c.asunto = QStringLiteral("Informe trimestral");
    c.textos = {QStringLiteral("uno"), QStringLiteral("dos\nlíneas"), QString()};
    c.partesTexto = 3;
    c.adjuntos = adjuntos;
    return c;
}

// Each viewer gets padre as its parent and principal as its main window. Its temporizadorActivo
// flag is what showing and closing a viewer switch on and off.
class Visor : public ::testing::Test {
protected:
    // Clears any file opener a test has set. The lambda in AbrirAdjuntoDesdeElMenuDeLaLista
    // captures this fixture's guion, so leaving it set would leave it pointing into a destroyed
    // fixture.
    void TearDown() override { establecerAbridorFicheros({}); }
    // Fills the viewer through mostrarContenido and only then shows it. The timer tests observe
    // the effect of showing it, which is that the timer stops. Callers keep the result in a
    // QPointer because closing the window destroys it.
    TformVisualizarEmail* nuevo(const ContenidoVisor& c)
    {
        auto* v = new TformVisualizarEmail(principal, &padre);
        v->mostrarContenido(c);
        v->show();
        return v;
    }
    // Writes the bytes into the test folder and returns the full path. It throws instead of using
    // ASSERT, because gtest's ASSERT macros can only be used in functions returning void.
    QString fichero(const QString& nombre, const QByteArray& contenido)
    {
        const QString r = carpeta.ruta(nombre);
        QFile f(r);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write a test file");
        f.write(contenido);
        return r;
    }

    CarpetaPrueba carpeta;
    // Each box shown is appended to registro as "kind: text", and questions take their answers
    // from respuestas in order.
    DialogosGuionVentanas guion;
    VentanaPrueba principal;
    // Members are destroyed in reverse order, so padre and any viewer still parented to it go
    // first, while principal and guion still exist.
    QWidget padre;
};

TEST_F(Visor, DisposicionYContenido)
{
    // One attachment is a full path and one is a bare name; both must appear in the list as given.
    QPointer<TformVisualizarEmail> v = nuevo(contenidoDePrueba({QStringLiteral("/tmp/a.pdf"), QStringLiteral("b.bin")}));
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Visualizar E-Mail"));
    EXPECT_FALSE(v->windowIcon().isNull());
    EXPECT_EQ(v->size(), QSize(536, 348));
    EXPECT_TRUE(v->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(v->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(v->isModal());
    EXPECT_EQ(v->focusWidget(), v->bCerrar);

    const struct {
        const char* nombre;
        const char* texto;
    } tiras[] = {{"Panel1", "Datos E-Mail"}, {"Panel2", "Mensaje"}, {"Panel4", "Archivos adjuntos"}};
    for (const auto& t : tiras) {
        auto* l = v->findChild<QLabel*>(QLatin1String(t.nombre));
        ASSERT_NE(l, nullptr) << t.nombre;
        EXPECT_EQ(l->text(), QString::fromUtf8(t.texto));
        EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(0x80, 0, 0)) << "maroon";
    }
    for (const char* n : {"Splitter1", "Splitter2"})
        EXPECT_NE(v->findChild<QSplitter*>(QLatin1String(n)), nullptr) << n;
    // The data memo puts "De: " before the sender and "Asunto: " before the subject, on two lines.
    EXPECT_EQ(v->findChild<QPlainTextEdit*>(QStringLiteral("mDatos"))->toPlainText(),
        QStringLiteral("De: Ana López <ana@ejemplo.es>\nAsunto: Informe trimestral"));

    auto* pagina = v->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    ASSERT_NE(pagina, nullptr);
    // There are always six tabs, even with three parts. Tabs beyond partesTexto stay empty, and
    // their titles are in lower case.
    ASSERT_EQ(pagina->count(), 6);
    EXPECT_EQ(pagina->currentIndex(), 0);
    const QStringList titulos{QStringLiteral("PARTE 1"), QStringLiteral("PARTE 2"), QStringLiteral("PARTE 3"),
        QStringLiteral("Parte 4"), QStringLiteral("Parte 5"), QStringLiteral("Parte 6")};
    const QStringList textos{QStringLiteral("uno"), QStringLiteral("dos\nlíneas"), {}, {}, {}, {}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pagina->tabText(i), titulos[i]) << "a tab that got a text part, even an empty one, shouts";
        EXPECT_EQ(pagina->widget(i)->objectName(), QStringLiteral("tab%1").arg(i + 1));
        // The memos are named txtParte1 to txtParte6. Each one is the child of the tab at the same
        // position, and none of them wraps lines.
        auto* memo = v->findChild<QPlainTextEdit*>(QStringLiteral("txtParte%1").arg(i + 1));
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->parentWidget(), pagina->widget(i));
        EXPECT_EQ(memo->toPlainText(), textos[i]);
        EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    }
    auto* lista = v->findChild<QListWidget*>(QStringLiteral("lArchivosAdjuntos"));
    ASSERT_NE(lista, nullptr);
    // The list has one row per attachment in the given order, and the bare name counts as a row
    // too.
    ASSERT_EQ(lista->count(), 2);
    EXPECT_EQ(lista->item(0)->text(), QStringLiteral("/tmp/a.pdf"));
    auto* menu = v->findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    ASSERT_NE(menu, nullptr);
    // The popup menu carries only Abriradjunto1. actAbrirAdjunto is a separate action, found by
    // name, which carries the status tip.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->objectName(), QStringLiteral("Abriradjunto1"));
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Abrir adjunto"));
    auto* accion = v->findChild<QAction*>(QStringLiteral("actAbrirAdjunto"));
    ASSERT_NE(accion, nullptr);
    EXPECT_EQ(accion->statusTip(), QStringLiteral("Abre el fichero adjunto seleccionado"));
    EXPECT_EQ(v->findChild<QPushButton*>(QStringLiteral("bCerrar"))->text(), QStringLiteral("Cerrar"));
    v->close();
}

TEST_F(Visor, VariosAbiertosYCadaCierreReanudaLasComprobaciones)
{
    struct Caso {
        bool comprobarAlInicio;
        int intervalo;
        bool activo;
    };
    // After a close, the timer is running again only when comprobarAlInicio is set and the
    // interval is not zero. So {true,15} leaves it active, while {true,0} and {false,15} leave it
    // stopped.
    for (const Caso k : {Caso{true, 15, true}, Caso{true, 0, false}, Caso{false, 15, false}}) {
        configuracion.comprobarAlInicio = k.comprobarAlInicio;
        configuracion.intervaloMinutos = k.intervalo;
        // Set to true first, so that finding it false afterwards proves that showing the viewer
        // stopped it.
        principal.temporizadorActivo = true;
        QPointer<TformVisualizarEmail> a = nuevo(contenidoDePrueba());
        EXPECT_FALSE(principal.temporizadorActivo) << "showing a viewer stops the timer";
        QPointer<TformVisualizarEmail> b = nuevo(contenidoDePrueba());
        EXPECT_TRUE(a && a->isVisible()) << "earlier viewers stay open";

        // Esc goes to the first viewer while the second is still open. This checks that the timer
        // is not waiting for the last viewer to close.
        QTest::keyClick(a.data(), Qt::Key_Escape);
        // Closing only schedules deletion. Delivering the pending DeferredDelete events runs it
        // now, so the QPointer turns null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(a.isNull()) << "Esc closes it and it is destroyed";
        EXPECT_EQ(principal.temporizadorActivo, k.activo) << "even while another viewer is open";

        // Reset to false, so the next check shows that closing b set the flag itself and that it
        // was not left over from a.
        principal.temporizadorActivo = false;
        QTest::mouseClick(b->bCerrar, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(b.isNull());
        EXPECT_EQ(principal.temporizadorActivo, k.activo);
    }
}

TEST_F(Visor, SuTamanoVuelveAlAbrirloOtraVez)
{
    QPointer<TformVisualizarEmail> a = nuevo(contenidoDePrueba());
    // The size of a viewer that is closed is remembered, and the next viewer opens at 700x500
    // instead of its default size.
    a->resize(700, 500);
    a->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPointer<TformVisualizarEmail> b = nuevo(contenidoDePrueba());
    EXPECT_EQ(b->size(), QSize(700, 500));
    // Maximised, it keeps the size it had before.
    b->resize(640, 420);
    // Maximizing after the resize must not replace the remembered size. The next viewer comes back
    // at 640x420.
    b->showMaximized();
    b->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPointer<TformVisualizarEmail> c = nuevo(contenidoDePrueba());
    EXPECT_EQ(c->size(), QSize(640, 420));
    c->close();
}

TEST_F(Visor, AbrirAdjuntoDesdeElMenuDeLaLista)
{
    // Real files are written, because opening needs the file on disk. The .desktop launcher counts
    // as a program, so opening it asks first.
    const QString pdf = fichero(QStringLiteral("informe.pdf"), "%PDF-1.4\n");
    const QString lanzador = fichero(QStringLiteral("juego.desktop"), "[Desktop Entry]\nType=Application\nExec=sh\n");
    // The opener writes "abrir: path" into the same record as the dialogs, so the order of the
    // question and the opening shows. Returning true means the desktop opened it.
    establecerAbridorFicheros([this](const QString& r) {
        guion.registro << QStringLiteral("abrir: ") + r;
        return true;
    });
    // The third entry is a bare name with no folder. It stands for an attachment that was not
    // saved.
    QPointer<TformVisualizarEmail> v = nuevo(contenidoDePrueba({pdf, lanzador, QStringLiteral("suelto.pdf")}));
    QAction* abrir = v->Abriradjunto1;

    // No row is selected yet, so the trigger only shows the information box.
    abrir->trigger();
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("informacion: Debe seleccionar el fichero adjunto a visualizar.")});

    // Clears the record before each selection, so that each expectation sees only the boxes from
    // that one trigger.
    const auto elegir = [&](int fila) {
        guion.registro.clear();
        v->lArchivosAdjuntos->setCurrentRow(fila);
    };
    elegir(0);
    abrir->trigger();
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("abrir: ") + pdf});

    const QString pregunta = QStringLiteral(
        "pregunta: El fichero adjunto \"juego.desktop\" es un programa o un script: al abrirlo podría ejecutarse. ¿Desea "
        "abrirlo de todos modos?");
    elegir(1);
    // Answering No to the program question records the question and nothing else.
    guion.respuestas = {false};
    abrir->trigger();
    EXPECT_EQ(guion.registro, QStringList{pregunta}) << "No opens nothing";
    elegir(1);
    guion.respuestas = {true};
    abrir->trigger();
    EXPECT_EQ(guion.registro, (QStringList{pregunta, QStringLiteral("abrir: ") + lanzador})) << "asked before opening";

    elegir(2);
    abrir->trigger();
    ASSERT_EQ(guion.registro.size(), 1) << "a bare name opens nothing, and says what to turn on";
    EXPECT_TRUE(guion.registro[0].startsWith(QStringLiteral("informacion: El fichero adjunto \"suelto.pdf\" no se ha guardado")));
    v->close();

    // Names not shown: the list says there are attachments and how to see them, and offers nothing to open.
    ContenidoVisor ocultos = contenidoDePrueba();
    // The attachment names are hidden but their count is known. The list holds one explanatory row
    // with NoItemFlags, so it cannot be selected and there is nothing for the action to open.
    ocultos.adjuntosOcultos = 2;
    QPointer<TformVisualizarEmail> w = nuevo(ocultos);
    ASSERT_EQ(w->lArchivosAdjuntos->count(), 1);
    EXPECT_TRUE(w->lArchivosAdjuntos->item(0)->text().startsWith(QStringLiteral("2 ficheros adjuntos. Para ver sus nombres")));
    EXPECT_EQ(w->lArchivosAdjuntos->item(0)->flags(), Qt::NoItemFlags);
    w->close();
}

// The whole road from the grid: F2 on a row whose message waits in a real mailbox.
class VisorDesdeLaVentana : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh SQLite file in the test folder becomes the global md, which the window and the
        // viewer read.
        datos.abrirSQLite(carpeta.ruta(QStringLiteral("velmoran.db")));
        md = &datos;
        // The viewer opens a session of its own, which trusts what the settings name.
        configuracion.certificadosConfianza = ServidorDovecot::instancia().ficheroCertificados();
    }
    // Undoes both globals, so that later tests see neither this database nor these certificates.
    void TearDown() override
    {
        configuracion.certificadosConfianza.clear();
        md = nullptr;
    }

    CarpetaPrueba carpeta;
    DialogosGuionVentanas guion;
    Tmd datos;
    TformMenuPrincipal ventana;
};

TEST_F(VisorDesdeLaVentana, F2MuestraElMensajeDeLaFila)
{
    // With both attachment settings on, the list holds the paths of saved files. comprobarAlInicio
    // with a non-zero interval means closing the viewer must start the timer again.
    configuracion.visualizarMostrarAdjuntos = true;
    configuracion.visualizarDescargarAdjuntos = true;
    configuracion.comprobarAlInicio = true;
    configuracion.intervaloMinutos = 10;
    ServidorDovecot& dovecot = ServidorDovecot::instancia();
    const QString contrasena = QStringLiteral("clave-Ventana-789");
    // Creates a mailbox holding this one message and returns its user name. The account row and
    // the received row both refer to it.
    const QString usuario = dovecot.crearBuzon(contrasena, {MensajesVisor::tresTextosDosAdjuntos()});
    datos.tCuentas.insertar({{QStringLiteral("POP3"), dovecot.servidor()}, {QStringLiteral("USUARIO"), usuario},
        {QStringLiteral("CONTRASENA"), contrasena}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
    datos.tEmailRecibidos.insertar({{QStringLiteral("ID"), QStringLiteral("<tres.dos@ejemplo.es>")},
        {QStringLiteral("NUMERO"), 1}, {QStringLiteral("SERVIDOR"), dovecot.servidor()}, {QStringLiteral("POP3"), dovecot.servidor()},
        {QStringLiteral("USUARIO"), usuario}, {QStringLiteral("DESDE"), QStringLiteral("ana@ejemplo.es")},
        {QStringLiteral("ASUNTO"), QStringLiteral("Informe trimestral")}, {QStringLiteral("ELIMINADO"), QStringLiteral("N")},
        {QStringLiteral("SPAM"), QStringLiteral("N")}});
    // The grid is reloaded so the inserted row appears, and the action is enabled so that F2
    // reaches it.
    ventana.recargarRecibidos();
    ventana.habilitarAccion(QStringLiteral("actVisualizarEMail"), true);
    ventana.show();
    ventana.activateWindow();
    // The key click is only delivered to an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    QTreeView* vista = hijo<DataGrid>(ventana, "tablaEmailRecibidos")->vista();
    // Selects the first and only row, so F2 acts on that message.
    vista->setCurrentIndex(vista->model()->index(0, 0));
    // The timer is started here so the test can see that the viewer stops it.
    hijo<QTimer>(ventana, "Temporizador")->start();

    QTest::keyClick(vista, Qt::Key_F2);
    const QList<TformVisualizarEmail*> visores = ventana.findChildren<TformVisualizarEmail*>();
    // If no viewer appeared, the dialog record and the status panel text are printed to show why.
    ASSERT_EQ(visores.size(), 1) << guion.registro.join('\n').toStdString() << ventana.textoPanel(0).toStdString();
    QPointer<TformVisualizarEmail> v = visores.first();
    EXPECT_TRUE(v->isVisible());
    EXPECT_FALSE(hijo<QTimer>(ventana, "Temporizador")->isActive());
    EXPECT_EQ(ventana.textoPanel(0), QStringLiteral("E-Mail Visualizado"));
    // The message has three text parts, the plain text and HTML in the alternative plus the part
    // in the unknown charset. So tab 3 is upper case and tab 4 is not.
    EXPECT_EQ(v->PageControl1->tabText(2), QStringLiteral("PARTE 3"));
    EXPECT_EQ(v->PageControl1->tabText(3), QStringLiteral("Parte 4"));
    // The second part is the HTML part, shown as text. "<p>Hola
    // <b>equipo</b>,</p><p>adjunto&nbsp;el informe &amp; los datos." becomes two paragraphs
    // separated by a blank line, with the entities turned into characters and the title, style and
    // script left out.
    EXPECT_EQ(v->txtParte[1]->toPlainText(), QStringLiteral("Hola equipo,\n\nadjunto el informe & los datos."));
    ASSERT_EQ(v->lArchivosAdjuntos->count(), 2);
    // Saved attachments are listed as full paths under ubicacionAdjuntos followed by "/1".
    // datos.bin is the second row, in the order of the message's parts.
    const QString carpetaMensaje = configuracion.ubicacionAdjuntos + QStringLiteral("/1");
    EXPECT_EQ(v->lArchivosAdjuntos->item(1)->text(), carpetaMensaje + QStringLiteral("/datos.bin"));
    // An empty record means nothing raised a box, not even the part in an unknown charset.
    EXPECT_TRUE(guion.registro.isEmpty()) << guion.registro.join('\n').toStdString();

    // A picture for the eye, when the folder for pictures is there.
    const QString capturas = QStringLiteral(VELMORAN_FUENTES "/capturas");
    // The screenshot is written only when the captures folder exists in the source tree, so runs
    // without it skip this step.
    if (QDir(capturas).exists()) {
        v->PageControl1->setCurrentIndex(1);
        v->lArchivosAdjuntos->setCurrentRow(0);
        // Lets the tab change and the selection repaint before the window is grabbed.
        QCoreApplication::processEvents();
        v->grab().save(capturas + QStringLiteral("/visor.png"));
    }

    v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(v.isNull());
    // The first configuration case of the multi-viewer test is repeated here through the real
    // window and its Temporizador.
    EXPECT_TRUE(hijo<QTimer>(ventana, "Temporizador")->isActive()) << "closing the viewer starts checks again";
}

} // namespace
