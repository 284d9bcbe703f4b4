// The classification dialog and the grid's classification commands on the real main window.
#include "ui/clasificar/TformEMailSpam.h"

#include "support/EntornoPrueba.h"
#include "support/ServidorDovecot.h"
#include "support/ServidorPOP3Guion.h"
#include "support/ventanas/DialogosGuionVentanas.h"
#include "support/ventanas/HijoVentana.h"
#include "ui/Recibidos.h"
#include "ui/principal/TformMenuPrincipal.h"
#include "ui/rejilla/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test gets its own folder, scripted dialogs, database and main window. The members are built
// in declaration order before SetUp runs, so the window exists before md points at the database.
// They are destroyed in reverse, so the window goes first.
class Clasificar : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The SQLite file is placed in the test's folder. md, which is declared outside this
        // fixture, points at it for the test's duration.
        datos.abrirSQLite(carpeta.ruta(QStringLiteral("velmoran.db")));
        md = &datos;
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so md is null before datos
        // goes away.
        md = nullptr;
    }
    // Returns the first column of each result row as text, in the query's order. A query with no
    // rows gives an empty list, and a count query gives one element such as {"0"}.
    QStringList columna(const QString& sql) const
    {
        QStringList r;
        QSqlQuery q = datos.consultar(sql);
        while (q.next())
            r << q.value(0).toString();
        return r;
    }
    // Finds the received-mail grid by its object name, searching inside the main window.
    DataGrid* rejilla() const { return hijo<DataGrid>(ventana, "tablaEmailRecibidos"); }
    // Key presses go to the grid's view, so the window must be active and the view must hold focus
    // before pulsar is used. The ASSERT aborts only this helper, not the calling test.
    void mostrar()
    {
        ventana.show();
        ventana.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
        rejilla()->vista()->setFocus();
    }
    // Selects these shown rows (display positions) and makes the first one current.
    void seleccionar(std::initializer_list<int> filas)
    {
        // Column 1 is used for the index, but the Rows flag selects whole rows. For example, {0,
        // 2} selects shown rows 0 and 2 and makes row 0 current.
        QAbstractItemModel* m = rejilla()->vista()->model();
        QItemSelectionModel* s = rejilla()->vista()->selectionModel();
        s->clearSelection();
        for (int f : filas)
            s->select(m->index(f, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current index without replacing the selection built above. The list
        // must not be empty, because its first element is dereferenced.
        s->setCurrentIndex(m->index(*filas.begin(), 1), QItemSelectionModel::NoUpdate);
    }
    void pulsar(Qt::Key tecla) { QTest::keyClick(rejilla()->vista(), tecla); }

    CarpetaPrueba carpeta;
    // Records each message box as "kind: text" in registro. It answers questions from respuestas
    // and hands dialogs to the queued manejadores in order. The tests never pass it to the window;
    // they rely on it being in place while it lives.
    DialogosGuionVentanas guion;
    Tmd datos;
    TformMenuPrincipal ventana;
};

// Checks the layout and texts of a freshly built dialog, with no main window or data involved.
TEST_F(Clasificar, DisposicionDelDialogo)
{
    TformEMailSpam f;
    EXPECT_EQ(f.objectName(), QStringLiteral("formEMailSpam"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Calificar E-Mail como Spam..."));
    EXPECT_GE(f.width(), 547);
    EXPECT_GE(f.height(), 374);
    // A minimum size equal to the maximum size means the user cannot resize the dialog.
    EXPECT_EQ(f.minimumSize(), f.maximumSize()) << "fixed size";
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);

    // Each row gives a group title (trailing space included), the suffix shared by that row's
    // widget names, and whether its C box starts checked. For example, "IP" expects txtIP,
    // opIgnorarIP, opCalificarIP, opNoSpamIP and a checked opExactaIP.
    const struct {
        const char* grupo;
        const char* sufijo;
        bool contiene;
    } filas[] = {
        {"Desde (Email) ", "Desde", true},
        {"Desde (Nombre) ", "DesdeNombre", false},
        {"Asunto ", "Asunto", false},
        {"IP ", "IP", true},
        {"Adjunto ", "Adjunto", false},
        {"Detalle ", "Detalle", false},
    };
    QStringList grupos;
    for (QGroupBox* g : f.findChildren<QGroupBox*>())
        grupos << g->title();
    // Exactly six groups, so the six titles checked below are all of them.
    EXPECT_EQ(grupos.size(), 6);
    for (const auto& fila : filas) {
        const QString s = QLatin1String(fila.sufijo);
        SCOPED_TRACE(fila.sufijo);
        EXPECT_TRUE(grupos.contains(QString::fromUtf8(fila.grupo)));
        auto* texto = f.findChild<QLineEdit*>(QStringLiteral("txt") + s);
        auto* ignorar = f.findChild<QRadioButton*>(QStringLiteral("opIgnorar") + s);
        auto* spam = f.findChild<QRadioButton*>(QStringLiteral("opCalificar") + s);
        auto* noSpam = f.findChild<QRadioButton*>(QStringLiteral("opNoSpam") + s);
        auto* c = f.findChild<QCheckBox*>(QStringLiteral("opExacta") + s);
        // Stops the test at the first row whose widgets cannot be found, so no null pointer is
        // used below.
        ASSERT_TRUE(texto && ignorar && spam && noSpam && c);
        EXPECT_TRUE(texto->text().isEmpty());
        EXPECT_EQ(ignorar->text(), QStringLiteral("Ignorar"));
        EXPECT_EQ(spam->text(), QStringLiteral("Spam"));
        EXPECT_EQ(noSpam->text(), QStringLiteral("No Spam"));
        EXPECT_TRUE(spam->isChecked());
        EXPECT_EQ(c->text(), QStringLiteral("C"));
        EXPECT_EQ(c->isChecked(), fila.contiene);
        // The C box is visible here because Spam is the chosen option in each row.
        EXPECT_FALSE(c->isHidden());
        EXPECT_EQ(c->toolTip(), QStringLiteral("Será Spam si contiene el texto especificado sin necesidad de ser exacto"));
        // The three choices of a row exclude each other, not those of other rows.
        noSpam->click();
        EXPECT_FALSE(spam->isChecked());
    }
    // Auto-exclusive radio buttons only exclude siblings under the same parent. Separate parents
    // are what keep each row's choice independent.
    EXPECT_TRUE(f.opCalificarDesde->parent() != f.opCalificarAsunto->parent());

    EXPECT_EQ(f.txtDetalleEx->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(f.txtDetalleEx->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(f.lDetalleEx->text(),
        QStringLiteral("Detalle del email, sólo a título informativo, lo que buscará será lo que se coloque en \"Detalle\" (arriba)"));
    EXPECT_TRUE(f.lDetalleEx->styleSheet().contains(QStringLiteral("#800000")));

    const struct {
        QPushButton* boton;
        const char* texto;
        const char* pista;
    } botones[] = {
        {f.bIT, "&I.T.", "Ignora todos los criterios"},
        {f.bST, "&S.T.", "Marta todos los criterios como Spam"},
        {f.bNT, "&N.T.", "Marta todos los criterios como no Spam"},
        {f.Button1, "&C.T.", "Marcar/Desmarcar todos los criterios como no \"Contiene\""},
    };
    for (const auto& b : botones) {
        EXPECT_EQ(b.boton->text(), QString::fromUtf8(b.texto));
        EXPECT_EQ(b.boton->toolTip(), QString::fromUtf8(b.pista));
    }
    EXPECT_EQ(f.bCancelar->text(), QStringLiteral("Cancelar"));
    EXPECT_EQ(f.bCalificar->text(), QStringLiteral("Clasificar"));
    // Calificar is the default button, so Enter in the dialog classifies.
    EXPECT_TRUE(f.bCalificar->isDefault());
    // The dialog is shown so the layout has placed the buttons before their x positions are
    // compared.
    f.show();
    EXPECT_LT(f.bCancelar->x(), f.bCalificar->x());
}

// The C box is shown only while its row has Spam chosen. Hiding the box does not clear its check
// mark.
TEST_F(Clasificar, LaCajaCSoloConSpamYConservaSuMarca)
{
    TformEMailSpam f;
    f.show();
    // The box is checked before leaving Spam so that returning to Spam shows whether the mark
    // survived.
    f.opExactaAsunto->setChecked(true);
    f.opIgnorarAsunto->click();
    EXPECT_TRUE(f.opExactaAsunto->isHidden());
    f.opNoSpamAsunto->click();
    EXPECT_TRUE(f.opExactaAsunto->isHidden());
    f.opCalificarAsunto->click();
    EXPECT_FALSE(f.opExactaAsunto->isHidden());
    EXPECT_TRUE(f.opExactaAsunto->isChecked());
    // Other rows are untouched.
    EXPECT_FALSE(f.opExactaDesde->isHidden());

    // Ignore-all hides every C box. No-spam-all is sampled on the IP row, and spam-all shows every
    // box again.
    f.bITClick();
    for (QCheckBox* c : f.findChildren<QCheckBox*>())
        EXPECT_TRUE(c->isHidden()) << c->objectName().toStdString();
    f.bNTClick();
    EXPECT_TRUE(f.opNoSpamIP->isChecked());
    f.bSTClick();
    for (QCheckBox* c : f.findChildren<QCheckBox*>())
        EXPECT_FALSE(c->isHidden()) << c->objectName().toStdString();
    // At this point Desde is checked by default and Asunto was checked above, while DesdeNombre is
    // unchecked. The results match flipping each box: the first two become unchecked and
    // DesdeNombre becomes checked.
    f.Button1Click();
    EXPECT_FALSE(f.opExactaDesde->isChecked());
    EXPECT_FALSE(f.opExactaAsunto->isChecked());
    EXPECT_TRUE(f.opExactaDesdeNombre->isChecked());
}

// F3 classifies the selected rows without opening the dialog. It adds their sender and subject
// criteria in display order and then moves the current row past them.
TEST_F(Clasificar, F3ClasificaTresFilasEnOrden)
{
    llenarRecibidos(datos);
    ventana.recargarRecibidos();
    mostrar();
    // Shown by PARA: ana (2), ana (4), bea (1), carlos (3).
    seleccionar({0, 1, 2});
    pulsar(Qt::Key_F3);
    // An empty registro means F3 raised no message box or dialog.
    EXPECT_TRUE(guion.registro.isEmpty()) << guion.registro.join(u'\n').toStdString();
    // The criteria IDs follow the selection's display order: position 0 gives the first DESDE row,
    // then positions 1 and 2.
    EXPECT_EQ(columna(QStringLiteral("select DATO from criteriosspam where TIPO = 'DESDE' order by ID")),
        (QStringList{QStringLiteral("oferta@spam.test"), QStringLiteral("banco@banco.test"), QStringLiteral("jefa@empresa.test")}));
    EXPECT_EQ(columna(QStringLiteral("select DATO from criteriosspam where TIPO = 'ASUNTO' order by ID")),
        (QStringList{QStringLiteral("Gane dinero"), QStringLiteral("Factura diciembre"), QStringLiteral("Reunión del lunes")}));
    // The status bar says what was added.
    const int criterios = columna(QStringLiteral("select count(*) from criteriosspam")).value(0).toInt();
    // The count is read back from the table, so it includes every criterion F3 wrote, not only
    // DESDE and ASUNTO. startsWith tolerates any trailing text in the panel.
    EXPECT_TRUE(ventana.textoPanel(0).startsWith(QStringLiteral("3 E-Mail clasificados: %1 criterios de spam añadidos").arg(criterios)))
        << ventana.textoPanel(0).toStdString();
    // The row after the last one classified is current.
    EXPECT_EQ(rejilla()->filaActual().value(QStringLiteral("NUMERO")).toInt(), 3);

    // The last row stays current when it was the last classified.
    seleccionar({3});
    // Position 3 is the last shown row, so there is no following row and the current row stays on
    // NUMERO 3.
    pulsar(Qt::Key_F3);
    EXPECT_EQ(rejilla()->filaActual().value(QStringLiteral("NUMERO")).toInt(), 3);

    // The current index survives clearSelection. The warning shows that F3 goes by the selection,
    // not by the current row.
    rejilla()->vista()->selectionModel()->clearSelection();
    pulsar(Qt::Key_F3);
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("aviso: No hay email seleccionados para calificar como Spam.")});
}

// The dialog opens once for each selected row, in display order, and each opening takes the next
// queued handler.
TEST_F(Clasificar, ClasificarInteractivoAbreElDialogoPorCadaFila)
{
    llenarRecibidos(datos);
    ventana.recargarRecibidos();
    mostrar();
    seleccionar({0, 2});
    QStringList vistos;
    // The first is cancelled; in the second only the subject, shortened to a word, is made spam.
    guion.manejadores.push_back([&](QDialog& d) {
        auto& f = static_cast<TformEMailSpam&>(d);
        vistos << f.txtDesde->text();
        EXPECT_TRUE(f.opCalificarDesde->isChecked());
        EXPECT_TRUE(f.opIgnorarAdjunto->isChecked());
        EXPECT_TRUE(f.opIgnorarDetalle->isChecked());
        EXPECT_TRUE(f.opIgnorarIP->isChecked()) << "no IP in the row";
        EXPECT_EQ(f.txtDetalleEx->toPlainText(), QStringLiteral("Received: from a\nby b"));
        f.bCancelar->click();
        return d.result();
    });
    // The second dialog belongs to position 2. Everything is ignored except the subject, shortened
    // to one word. Checking C (contains) is stored with the operator NO EXACTA, as the final query
    // shows.
    guion.manejadores.push_back([&](QDialog& d) {
        auto& f = static_cast<TformEMailSpam&>(d);
        vistos << f.txtDesde->text();
        f.bITClick();
        f.txtAsunto->setText(QStringLiteral("Reunión"));
        f.opCalificarAsunto->click();
        f.opExactaAsunto->setChecked(true);
        f.bCalificar->click();
        return d.result();
    });
    hijo<QAction>(ventana, "actClasificarSpamInt")->trigger();
    EXPECT_EQ(vistos, (QStringList{QStringLiteral("oferta@spam.test"), QStringLiteral("jefa@empresa.test")}));
    EXPECT_EQ(guion.registro, (QStringList{QStringLiteral("dialogo: formEMailSpam"), QStringLiteral("dialogo: formEMailSpam")}));
    // Only the second dialog's choice reached the table, which shows the cancelled row wrote
    // nothing.
    EXPECT_EQ(columna(QStringLiteral("select TIPO || '|' || DATO || '|' || OPERADOR from criteriosspam")),
        QStringList{QStringLiteral("ASUNTO|Reunión|NO EXACTA")});
}

// Without any rows or a shown window, the manual action still opens an empty dialog. Classifying
// empty fields writes no criterion and reports that nothing was classified.
TEST_F(Clasificar, CalificarManualVacioNoCambiaNada)
{
    guion.manejadores.push_back([](QDialog& d) {
        auto& f = static_cast<TformEMailSpam&>(d);
        EXPECT_TRUE(f.txtDesde->text().isEmpty());
        EXPECT_TRUE(f.opCalificarDesde->isChecked());
        f.bCalificar->click();
        return d.result();
    });
    // Triggering the action directly bypasses the grid's keys and selection.
    hijo<QAction>(ventana, "actCalificarEmailManual")->trigger();
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("dialogo: formEMailSpam")});
    EXPECT_EQ(columna(QStringLiteral("select count(*) from criteriosspam")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(ventana.textoPanel(0), QStringLiteral("Ningún E-Mail clasificado"));
}

// F4 asks before adding the current row's sender to the trusted addresses. On an empty grid it
// only warns.
TEST_F(Clasificar, F4ConfiaEnElRemitenteDeLaFilaActual)
{
    mostrar();
    pulsar(Qt::Key_F4);
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("aviso: No hay email seleccionado para agregar a Confianza.")});
    llenarRecibidos(datos);
    ventana.recargarRecibidos();
    seleccionar({2});
    // The earlier warning is cleared so the next comparison sees only the question.
    guion.registro.clear();
    // The single true answers the confirmation with yes.
    guion.respuestas = {true};
    pulsar(Qt::Key_F4);
    EXPECT_EQ(guion.registro,
        QStringList{QStringLiteral("pregunta: Desea agregar la cuenta: [jefa@empresa.test] a las direcciones de confianza "
                                   "(los emails que llegen a esta cuenta no serán comprobados)?")});
    // Shown position 2 is NUMERO 1. Its sender is stored with the row's name and ACTIVO set to S.
    EXPECT_EQ(columna(QStringLiteral("select EMAIL || '|' || NOMBRE || '|' || ACTIVO from confianza")),
        QStringList{QStringLiteral("jefa@empresa.test|Remitente 1|S")});
    EXPECT_TRUE(ventana.textoPanel(0).startsWith(QStringLiteral("La cuenta: [jefa@empresa.test] se ha agregado a las direcciones de confianza")))
        << ventana.textoPanel(0).toStdString();
}

// With no rows F11 warns. On a row already marked deleted it only informs, with no confirmation
// question first.
TEST_F(Clasificar, F11EnUnaFilaYaEliminada)
{
    mostrar();
    pulsar(Qt::Key_F11);
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("aviso: No hay email para eliminar.")});
    llenarRecibidos(datos);
    ventana.recargarRecibidos();
    seleccionar({0}); // ana (2), deleted by the check
    guion.registro.clear();
    pulsar(Qt::Key_F11);
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("informacion: El mensaje seleccionado ya ha sido eliminado.")});
}

// A dialogs seam that looks at the screen when a box comes up.
class DialogosMirando : public DialogosGuionVentanas {
public:
    // Runs at the moment an error box comes up, before the base records it. It must be set before
    // any error arrives, because calling an empty std::function throws std::bad_function_call.
    std::function<void()> alMostrar;
    void error(const QString& t) override
    {
        alMostrar();
        DialogosGuionVentanas::error(t);
    }
};

// True only while a top-level widget named esperaServidor is visible.
bool esperaVisible()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("esperaServidor") && w->isVisible())
            return true;
    return false;
}

// A single row points at a scripted POP3 server that pauses and then refuses. The test checks that
// the wait box appears during the pause, is gone before the error box, and leaves the panel text
// unchanged.
TEST_F(Clasificar, F11TerminadoNoDejaLaCajaDeEsperaNiElEstadoDeLaConexion)
{
    // A server that takes its time and then refuses: the wait shows its box, the end takes it away.
    ServidorPOP3Guion lento({QByteArrayList{"PAUSA 1500", "S: -ERR ocupado"}});
    // The row is inserted directly with ELIMINADO set to N, so F11 will ask and then contact the
    // scripted server.
    datos.tEmailRecibidos.insertar({{QStringLiteral("NUMERO"), 1}, {QStringLiteral("ID"), QStringLiteral("<1@x>")},
        {QStringLiteral("POP3"), lento.servidor()}, {QStringLiteral("USUARIO"), QStringLiteral("ana")},
        {QStringLiteral("SPAM"), QStringLiteral("N")}, {QStringLiteral("ELIMINADO"), QStringLiteral("N")}});
    ventana.recargarRecibidos();
    mostrar();
    seleccionar({0});
    // A known panel text, so the end of the test can tell whether the command left its own text
    // behind.
    ventana.establecerTextoPanel(0, QStringLiteral("Nº de E-Mail Total: 1"));

    DialogosMirando mirando;
    bool vistaDurante = false;
    // The flag starts true, so if the hook never runs the final check fails instead of passing by
    // default.
    bool vistaAlFinal = true;
    mirando.alMostrar = [&] { vistaAlFinal = esperaVisible(); };
    // Confirms the deletion question, so the command goes on to contact the server.
    mirando.respuestas = {true};
    QTimer mirar;
    // pulsar returns only after the whole command. The timer can fire meanwhile only if the
    // command runs an event loop while it waits, so vistaDurante becoming true shows the box was
    // up during the pause.
    QObject::connect(&mirar, &QTimer::timeout, [&] { vistaDurante = vistaDurante || esperaVisible(); });
    mirar.start(50);
    pulsar(Qt::Key_F11);
    mirar.stop();

    // Two entries, the question and then the error. The ASSERT keeps [1] from being read out of
    // range.
    ASSERT_EQ(mirando.registro.size(), 2) << mirando.registro.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(mirando.registro[1].startsWith(QStringLiteral("error: El mensaje no se ha podido eliminar.")));
    EXPECT_TRUE(vistaDurante) << "the wait showed its box";
    EXPECT_FALSE(vistaAlFinal) << "the box of the result is the only one on screen";
    EXPECT_FALSE(esperaVisible());
    EXPECT_EQ(ventana.textoPanel(0), QStringLiteral("Nº de E-Mail Total: 1"));
}

// Against a real IMAP/POP3 server with three messages, F11 deletes a checked message at once. A
// second F11 reports it as already deleted, and closing the window changes nothing more on the
// server.
TEST_F(Clasificar, F11TrasUnaComprobacionRealEliminaAlMomento)
{
    ServidorDovecot& dovecot = ServidorDovecot::instancia();
    const QString clave = QStringLiteral("clave-Ventana-1");
    QList<QByteArray> mensajes;
    for (int i = 1; i <= 3; ++i)
        mensajes << QStringLiteral("Message-Id: <%1@v>\r\nFrom: r%1@x.es\r\nSubject: Mensaje %1\r\n\r\ncuerpo\r\n").arg(i).toUtf8();
    // crearBuzon returns the user name. That name, the password and the server's address make up
    // the account row below.
    const QString usuario = dovecot.crearBuzon(clave, mensajes);
    datos.tCuentas.insertar({{QStringLiteral("EMAIL"), usuario + QStringLiteral("@local")}, {QStringLiteral("POP3"), dovecot.servidor()},
        {QStringLiteral("USUARIO"), usuario}, {QStringLiteral("CONTRASENA"), clave}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
    // The check and "Eliminar" (a session of its own) trust what the settings name.
    configuracion.certificadosConfianza = dovecot.ficheroCertificados();
    mostrar();
    hijo<QAction>(ventana, "actComprobarEMail")->trigger();
    // Three rows show the check fetched the whole mailbox. Without them the key lookup below would
    // have nothing to find.
    ASSERT_EQ(rejilla()->filasVisibles(), 3);

    // Moves to the row with NUMERO 2 by its IDAUTO key, so the test does not depend on display
    // order.
    ASSERT_TRUE(rejilla()->irAClave(columna(QStringLiteral("select IDAUTO from recibidos where NUMERO = 2")).value(0).toLongLong()));
    guion.respuestas = {true};
    pulsar(Qt::Key_F11);
    EXPECT_EQ(guion.registro, (QStringList{QStringLiteral("pregunta: ¿Está seguro que desea eliminar el E-Mail actual?"),
                                  QStringLiteral("informacion: El mensaje ha sido eliminado correctamente.")}));
    // The grid shows the change and keeps the row current.
    EXPECT_EQ(rejilla()->filaActual().value(QStringLiteral("ELIMINADO")).toString(), QStringLiteral("S"));
    // The row keeps NUMERO 2 while its ELIMINADO value changes, so the grid refreshed it in place.
    EXPECT_EQ(rejilla()->filaActual().value(QStringLiteral("NUMERO")).toInt(), 2);
    guion.registro.clear();
    pulsar(Qt::Key_F11);
    EXPECT_EQ(guion.registro, QStringList{QStringLiteral("informacion: El mensaje seleccionado ya ha sido eliminado.")});
    // Gone on the server at once: no session waits for the window to close.
    EXPECT_EQ(dovecot.mensajesEnBuzon(usuario), 2);
    EXPECT_EQ(ventana.textoPanel(0), QStringLiteral("El mensaje ha sido eliminado correctamente."));
    ventana.close();
    EXPECT_EQ(dovecot.mensajesEnBuzon(usuario), 2);
    // Clears the global certificate path set above, so later tests see no custom authorities.
    configuracion.certificadosConfianza.clear();
}

} // namespace
