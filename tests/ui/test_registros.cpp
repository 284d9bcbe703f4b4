// The record dialogs and the table viewer on the real main window.
#include "ui/principal/TformMenuPrincipal.h"

#include "config/MantenimientoRegistros.h"
#include "db/ConexionBD.h"
#include "db/ConjuntoDatos.h"
#include "support/EntornoPrueba.h"
#include "support/ServidorDovecot.h"
#include "support/ServidorMariaDB.h"
#include "support/ServidorPOP3Guion.h"
#include "ui/Recibidos.h"
#include "support/ventanas/DialogosGuionVentanas.h"
#include "support/ventanas/HijoVentana.h"
#include "ui/registros/TformConfianza.h"
#include "ui/registros/TformCriteriosSpam.h"
#include "ui/registros/TformCuentas.h"
#include "ui/rejilla/DataGrid.h"
#include "ui/tablas/TformVisualizar.h"
#include "db/ConjuntosDatos.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTimer>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Fixture for the record dialogs and grid viewer. Each test gets a new main window. Each test
// queues handlers in guion, and guion hands each opened dialog to the next queued handler in push
// order. The handler's return value stands in for the dialog's result. guion.registro collects one
// line per dialog, question or message box, for example "dialogo: formCuentas", and the tests
// compare those lines.
class Registros : public PruebaBD {
protected:
    void SetUp() override
    {
        PruebaBD::SetUp();
        // The window is built only after the base set-up has run, and TearDown undoes the two
        // steps in the reverse order.
        ventana = std::make_unique<TformMenuPrincipal>();
    }
    void TearDown() override
    {
        // The window is destroyed before the base fixture tears down, so no dialog or data set of
        // the window outlives the test database.
        ventana.reset();
        PruebaBD::TearDown();
    }
    // Looks the action up by object name on the main window and triggers it. Any dialog it opens
    // runs through the handlers queued in guion before this call returns.
    void disparar(const char* accion) { ventana->accion(QString::fromLatin1(accion))->trigger(); }
    void cuenta(const QString& email, const QString& pop3 = u"pop.a.es"_s)
    {
        datos->insertar(u"cuentas"_s, {{u"EMAIL"_s, email}, {u"POP3"_s, pop3}, {u"USUARIO"_s, email.section(u'@', 0, 0)},
                                          {u"CONTRASENA"_s, u"secreta"_s}, {u"ACTIVA"_s, u"S"_s}, {u"PREDETERMINADA"_s, u"N"_s}});
    }
    // Collects the grid model's horizontal header texts in column order, so a test can join them
    // with '|' and compare them with one expected string.
    static QStringList titulos(const DataGrid* g)
    {
        QStringList r;
        for (int i = 0; i < g->modelo()->columnCount(); ++i)
            r << g->modelo()->headerData(i, Qt::Horizontal).toString();
        return r;
    }
    // Reads every cell through the model attached to the view rather than through modelo(), row by
    // row. The result is what the view itself is given to show.
    static QStringList textosVisibles(const DataGrid* g)
    {
        QStringList r;
        const QAbstractItemModel* m = g->vista()->model();
        for (int f = 0; f < m->rowCount(); ++f)
            for (int c = 0; c < m->columnCount(); ++c)
                r << m->index(f, c).data().toString();
        return r;
    }
    // Makes the row current through the view, using column 1 of that row.
    static void irAFila(DataGrid* g, int fila)
    {
        const QModelIndex i = g->vista()->model()->index(fila, 1);
        g->vista()->setCurrentIndex(i);
    }
    // Finds a QAction child by object name and returns null when the dialog has none. The keyboard
    // test relies on that null to tell whether a dialog has a bEditar action.
    static QAction* boton(QWidget* d, const char* nombre) { return d->findChild<QAction*>(QString::fromLatin1(nombre)); }

    DialogosGuionVentanas guion;
    std::unique_ptr<TformMenuPrincipal> ventana;
};
// Instantiates the parameterised tests. GetParam() yields a MotorBD, which several tests compare
// with MotorBD::SQLite to pick engine-specific SQL.
VELMORAN_EN_AMBOS_MOTORES(Registros);

TEST_P(Registros, CadaAccionDelMenuVisualizarAbreSuRejillaConSusColumnas)
{
    // The two message history viewers show the same column set, so one string serves both cases.
    const QString historico = u"ID auto|ID|Fecha|Desde|Para|Asunto|Spam|Eliminado|Tipo regla|Desde (nombre)|Contenido 1|"
                              "Contenido 2|Contenido 3|Contenido 4|Detalle|TAMANO|Adjuntos|Nº|IP|S. POP3|Usuario|"
                              "F. eliminación|F. Lectura|Servidor|F. Archivo|Email (destinatario)|Contenido 5|Contenido 6"_s;
    // Both rule-application viewers, current and history, also share one header list.
    const QString aplicacion = u"ID|ID Regla|Tipo|Dato|Operador|ID Email|Fecha última"_s;
    // One row per menu action: the grid that must be the only visible one, its joined headers,
    // whether bDetalle is enabled, and the Tag the viewer must carry. Tag is 10 for accounts and
    // 20 for spam rules; every other case expects 0.
    const struct {
        const char* accion;
        const char* titulo;
        const char* rejilla;
        QString columnas;
        bool detalle;
        int tag;
    } casos[] = {
        {"actVisualizarHistorico", "Visualizar histórico de emails recibidos (actuales)", "tablaHistorico", historico, false, 0},
        {"actVisualizarHistoricoEmail", "Visualizar histórico de emails recibidos (histórico)", "tablaHistoricoEmail",
            historico, false, 0},
        {"actVisualizarLog", "Visualizar log de sucesos", "tablaLog", u"ID|Fecha|Tipo|Texto"_s, false, 0},
        {"actVisualizarHistoricoLog", "Visualizar histórico de sucesos", "tablaLogHistorico", u"ID|Fecha|Texto|Tipo"_s,
            false, 0},
        {"actVisualizarCuentas", "Visualizar cuentas para comprobar email", "tablaCuentas",
            u"ID|Email|Identificativo|S. POP3|Usuario|Activa|Predeterminada"_s, true, 10},
        {"actVisualizarServidoresPOP", "Visualizar servidores POP3", "tablaServidores", u"ID|F. alta|Nombre|Confianza|IP"_s,
            false, 0},
        {"actVisualizarConfianza", "Visualizar cuentas de confianza", "tablaConfianza",
            u"ID|F. Alta|Email|Nombre|IP|Activo"_s, false, 0},
        {"actVisualizarAsuntoConfianza", "Visualizar asuntos de confianza", "tablaAsuntoConfianza",
            u"ID|Asunto|Email|Fecha|Activo"_s, false, 0},
        {"actVisualizarCriteriosSpam", "Visualizar criterios de Spam (reglas)", "tablaReglas",
            u"ID|Tipo|Dato|Operador|Fecha alta|Activo|FECHAULTIMOUSO"_s, true, 20},
        {"actVisualizarAplicacionReglas", "Visualizar aplicación de reglas antispam (actuales)", "tablaAplicacionReglas",
            aplicacion, false, 0},
        {"actVisualizarAplicacionRHistorico", "Visualizar aplicación de reglas antispam (histórico)",
            "tablaAplicacionReglasHistorico", aplicacion, false, 0},
        {"actNumRegApl", "Visualizar número de reglas aplicadas", "tablaNumSpamUt", u"ID Regla|Regla|Nº aplicaciones"_s,
            false, 0},
    };
    // The same fixture and guion serve every case in turn, so the log grows across iterations.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.accion);
        // Set by the handler. It proves the action really opened a dialog and did not silently do
        // nothing.
        bool visto = false;
        // One handler per case, consumed by the dialog this case's action opens. It returns 0 so
        // the dialog ends without accepting anything.
        guion.manejadores.push_back([&](QDialog& d) {
            visto = true;
            EXPECT_EQ(d.objectName(), u"formVisualizar"_s);
            EXPECT_EQ(d.windowTitle(), QString::fromUtf8(caso.titulo));
            auto* g = d.findChild<DataGrid*>(QString::fromLatin1(caso.rejilla));
            EXPECT_NE(g, nullptr);
            // Returning early avoids dereferencing a missing grid. The EXPECT above already
            // recorded the failure.
            if (!g)
                return 0;
            EXPECT_TRUE(g->isVisibleTo(&d));
            // The viewer holds several grids. Exactly the requested one is visible, and every
            // other grid must be hidden.
            for (DataGrid* otra : d.findChildren<DataGrid*>())
                EXPECT_EQ(otra->isVisibleTo(&d), otra == g) << otra->objectName().toStdString();
            EXPECT_EQ(titulos(g).join(u'|'), caso.columnas);
            // No viewer may expose the password column; columnaDe returns -1 when the column is
            // absent.
            EXPECT_EQ(g->modelo()->columnaDe(u"CONTRASENA"_s), -1);
            auto* v = static_cast<TformVisualizar*>(&d);
            EXPECT_EQ(v->bDetalle->isEnabled(), caso.detalle);
            EXPECT_EQ(v->Tag, caso.tag);
            // Editing is switched on only for grids whose name starts with "tablaHistorico", that
            // is the two message history grids. Every other grid is read-only.
            EXPECT_EQ(g->edicion(), QLatin1String(caso.rejilla).startsWith(QLatin1String("tablaHistorico")));
            return 0;
        });
        disparar(caso.accion);
        EXPECT_TRUE(visto);
        // The filter runs over the whole log gathered so far, so an error from any earlier case
        // also fails later iterations.
        EXPECT_TRUE(guion.registro.filter(u"error"_s).isEmpty()) << guion.registro.join(u'\n').toStdString();
    }
}

// Checks three ways of opening the account under the cursor from the accounts grid: Return,
// double-click and the detail button.
TEST_P(Registros, RejillaDeCuentasSinContrasenaYDobleClicOEnterAbrenEsaCuenta)
{
    cuenta(u"ana@a.es"_s);
    cuenta(u"bea@b.es"_s);
    cuenta(u"eva@e.es"_s);
    QStringList emails;
    guion.manejadores.push_back([&](QDialog& d) {
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        auto* g = d.findChild<DataGrid*>(u"tablaCuentas"_s);
        // With three accounts inserted, the footer summary of ID must read "3".
        EXPECT_EQ(g->sumario(u"ID"_s), u"3"_s);
        // The password inserted by cuenta() must not appear in any cell the view is given.
        EXPECT_FALSE(textosVisibles(g).contains(u"secreta"_s));
        EXPECT_TRUE(g->columnaOculta(u"PREDETERMINADA"_s));

        // Return on row 1 opens bea. Row 2 then gets both the double-click and bDetalle, which is
        // why eva is expected twice.
        irAFila(g, 1);
        QTest::keyClick(g->vista(), Qt::Key_Return);
        irAFila(g, 2);
        // Centre of the second column's cell on row 2. Both mouse events are aimed there so they
        // hit the same visible cell.
        const QRect celda = g->vista()->visualRect(g->vista()->model()->index(2, 1));
        // A click, then the double-click event that follows it.
        QTest::mouseClick(g->vista()->viewport(), Qt::LeftButton, {}, celda.center());
        // QTest::mouseClick sends no double-click event, so one is built by hand with the same
        // local and global positions and sent straight to the viewport.
        QMouseEvent doble(QEvent::MouseButtonDblClick, celda.center(), g->vista()->viewport()->mapToGlobal(celda.center()),
            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(g->vista()->viewport(), &doble);
        // The detail button opens the dialog on the current row too.
        static_cast<TformVisualizar&>(d).bDetalle->click();
        return 0;
    });
    // Shared handler for each account dialog. It records the email shown and checks that the
    // password field is masked. It is queued three times, once per expected dialog.
    const auto verCuenta = [&](QDialog& d) {
        auto& f = static_cast<TformCuentas&>(d);
        emails << f.txtEmail->text();
        EXPECT_EQ(f.DBEdit5->echoMode(), QLineEdit::Password);
        return 0;
    };
    guion.manejadores.push_back(verCuenta);
    guion.manejadores.push_back(verCuenta);
    guion.manejadores.push_back(verCuenta);
    disparar("actVisualizarCuentas");
    EXPECT_EQ(emails, (QStringList{u"bea@b.es"_s, u"eva@e.es"_s, u"eva@e.es"_s}));
    // The log shows the viewer first and then one account dialog for each way of opening it, in
    // that order.
    EXPECT_EQ(guion.registro,
        (QStringList{u"dialogo: formVisualizar"_s, u"dialogo: formCuentas"_s, u"dialogo: formCuentas"_s, u"dialogo: formCuentas"_s}));
}

// Checks that the grid reflects a change saved in the account dialog opened from it.
TEST_P(Registros, LaRejillaMuestraLoQueGuardaElDialogo)
{
    cuenta(u"ana@a.es"_s);
    cuenta(u"bea@b.es"_s);
    guion.manejadores.push_back([&](QDialog& d) {
        auto* g = d.findChild<DataGrid*>(u"tablaCuentas"_s);
        irAFila(g, 1);
        // Calls the viewer's double-click slot directly on row 1. The queued account handler runs
        // inside this call, so the checks after it see the grid after the save.
        static_cast<TformVisualizar&>(d).tablaCuentasDblClick();
        // The new address must be visible and the old one gone, so the grid was reloaded after the
        // dialog closed.
        EXPECT_TRUE(textosVisibles(g).contains(u"bea@nuevo.es"_s));
        EXPECT_FALSE(textosVisibles(g).contains(u"bea@b.es"_s));
        return 0;
    });
    guion.manejadores.push_back([&](QDialog& d) {
        auto& f = static_cast<TformCuentas&>(d);
        // Selecting all first makes the typed text replace the stored email instead of being
        // appended to it.
        f.txtEmail->selectAll();
        QTest::keyClicks(f.txtEmail, u"bea@nuevo.es"_s);
        boton(&d, "bGuardar")->trigger();
        return 0;
    });
    disparar("actVisualizarCuentas");
    // The database holds the edited address in the same row, and the other account is left alone.
    EXPECT_EQ(columna(u"select EMAIL from cuentas order by ID"_s), (QStringList{u"ana@a.es"_s, u"bea@nuevo.es"_s}));
}

// Covers the account dialog's server list, a new account with a server not yet known, and the bulk
// activate and deactivate buttons with both answers to their question.
TEST_P(Registros, DialogoDeCuentasNuevaCuentaYBotonesMasivos)
{
    datos->insertar(u"servidorespop"_s, {{u"NOMBRE"_s, u"pop.uno.es"_s}});
    datos->insertar(u"servidorespop"_s, {{u"NOMBRE"_s, u"pop.dos.es"_s}});
    cuenta(u"ana@a.es"_s, u"pop.uno.es"_s);
    guion.manejadores.push_back([&](QDialog& d) {
        auto& f = static_cast<TformCuentas&>(d);
        EXPECT_EQ(d.windowTitle(), u"Cuentas de email a comprobar"_s);
        QStringList lista;
        for (int i = 0; i < f.txtServidor->count(); ++i)
            lista << f.txtServidor->itemText(i);
        // The server combo lists the servidorespop rows in insertion order.
        EXPECT_EQ(lista, (QStringList{u"pop.uno.es"_s, u"pop.dos.es"_s}));
        EXPECT_EQ(f.txtEmail->text(), u"ana@a.es"_s);
        EXPECT_EQ(f.DBEdit5->text(), u"secreta"_s);
        EXPECT_EQ(f.DBEdit5->echoMode(), QLineEdit::Password);

        // Starting a new record fills defaults: active ticked and default unticked.
        boton(&d, "bInsertar")->trigger();
        EXPECT_TRUE(f.DBCheckBox2->isChecked()) << "a new account is active";
        EXPECT_FALSE(f.DBCheckBox1->isChecked()) << "and not the default one";
        QTest::keyClicks(f.txtEmail, u"nueva@n.es"_s);
        // The server is typed into the combo's edit field, and this name is not in the list. After
        // the save it must appear as a third servidorespop row.
        QTest::keyClicks(f.txtServidor->lineEdit(), u"pop.tres.es"_s);
        boton(&d, "bGuardar")->trigger();

        // The confirmation is answered yes, so both accounts are deactivated and the data set is
        // reloaded. The checkbox shows the new value without any navigation.
        guion.respuestas = {true};
        f.bDesactivarTodas->click();
        EXPECT_FALSE(f.DBCheckBox2->isChecked()) << "the data set was refreshed";
        // The activate question is answered no, so nothing changes and the box stays unticked. The
        // single information message counts the two deactivated accounts.
        guion.respuestas = {false};
        f.bActivarTodas->click();
        EXPECT_FALSE(f.DBCheckBox2->isChecked());
        f.bCerrar->click();
        // bCerrar closed the dialog, so its result is passed back as the handler's value.
        return d.result();
    });
    disparar("actCuentasEmail");
    EXPECT_EQ(columna(u"select EMAIL from cuentas order by ID"_s), (QStringList{u"ana@a.es"_s, u"nueva@n.es"_s}));
    // After the declined activation every account remains inactive, so the distinct values reduce
    // to just "N".
    EXPECT_EQ(columna(u"select distinct ACTIVA from cuentas"_s), QStringList{u"N"_s});
    EXPECT_EQ(columna(u"select NOMBRE from servidorespop order by ID"_s),
        (QStringList{u"pop.uno.es"_s, u"pop.dos.es"_s, u"pop.tres.es"_s}));
    EXPECT_EQ(guion.registro.filter(u"informacion"_s),
        QStringList{u"informacion: Se han desactivado 2 cuentas."_s});
    // The accounts data set must be closed once the dialog is gone, so it is not left open between
    // dialogs.
    EXPECT_FALSE(conjuntosDatos().tCuentas.activo()) << "closed after the dialog";
}

// The three ways a user closes a record dialog.
void cerrarDialogo(QDialog& d, const QString& como)
{
    // "bCerrar" clicks the close button and "Escape" presses the key. Any other value, such as
    // "cerrarVentana", closes the window directly through close().
    if (como == QLatin1String("bCerrar"))
        d.findChild<QPushButton*>(u"bCerrar"_s)->click();
    else if (como == QLatin1String("Escape"))
        QTest::keyClick(&d, Qt::Key_Escape);
    else
        d.close();
}

// The controls Tab goes through, in order: navigator buttons by their action's name.
QStringList cadenaTab(QDialog& d)
{
    // Walks the focus chain from the dialog's first successor until it wraps back to the dialog.
    // Widgets without Tab focus or hidden within the dialog are skipped.
    QStringList r;
    for (QWidget* w = d.nextInFocusChain(); w && w != &d; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(&d))
            continue;
        auto* b = qobject_cast<QToolButton*>(w);
        // A navigator tool button is named by its default action, for example bGuardar, rather
        // than by its own widget name. Widgets with no name are left out of the list.
        const QString nombre = b && b->defaultAction() ? b->defaultAction()->objectName() : w->objectName();
        if (!nombre.isEmpty())
            r << nombre;
    }
    return r;
}

// Runs the same keyboard scenario on four record dialogs: Tab order, focus on open, Ctrl+N to
// start a record, typing, and Ctrl+S to save.
TEST_P(Registros, UnRegistroNuevoSeEscribeAlMomentoYElNavegadorSeUsaConElTeclado)
{
    const QStringList navegador{u"bPrimero"_s, u"bAnterior"_s, u"bSiguiente"_s, u"bUltimo"_s, u"bInsertar"_s, u"bEliminar"_s,
        u"bGuardar"_s, u"bCancelar"_s, u"bRefrescar"_s};
    // The bulk buttons must close the Tab chain and must never hold focus when a dialog opens.
    const QStringList botones{u"bDesactivarTodas"_s, u"bActivarTodas"_s, u"bCerrar"_s};
    const struct {
        const char* accion;
        const char* primerCampo; // the first field still empty on a new record
        QStringList campos;      // Tab order between the navigator and the buttons
        const char* tabla;
        const char* columna;
        // Only the spam criteria dialog sets this. The other cases take the default false.
        bool primeroEsTipo = false; // a criterion starts with its kind, chosen with the arrows
    } dialogos[] = {
        {"actCuentasEmail", "txtEmail",
            {u"txtEmail"_s, u"DBEdit2"_s, u"txtServidor"_s, u"DBEdit4"_s, u"DBEdit5"_s, u"DBCheckBox2"_s, u"DBCheckBox1"_s,
                u"bLlavero"_s, u"bOAuth"_s, u"bProbar"_s},
            "cuentas", "EMAIL"},
        {"actCuentasConfianza", "DBEdit1", {}, "confianza", "EMAIL"},
        {"actCriteriosSpamEditar", "DBComboBox1", {}, "criteriosspam", "DATO", true},
        {"actServidoresPOP", "DBEdit4", {}, "servidorespop", "NOMBRE"},
    };
    for (const auto& c : dialogos) {
        SCOPED_TRACE(c.accion);
        guion.manejadores.push_back([&](QDialog& d) {
            d.show();
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            // Never on the bulk buttons, where a key would change every record.
            EXPECT_FALSE(d.focusWidget() && botones.contains(d.focusWidget()->objectName()))
                << d.focusWidget()->objectName().toStdString();
            const QStringList cadena = cadenaTab(d);
            QStringList esperado = navegador;
            // A dialog with a bEditar action has it just before bGuardar. The nine navigator names
            // then become ten, with bEditar at index 6.
            if (boton(&d, "bEditar"))
                esperado.insert(esperado.indexOf(u"bGuardar"_s), u"bEditar"_s);
            EXPECT_EQ(cadena.mid(0, esperado.size()), esperado);
            EXPECT_EQ(cadena.mid(cadena.size() - botones.size()), botones);
            if (!c.campos.isEmpty()) {
                // The fields come right after the navigator in the chain, at the index where the
                // navigator ends.
                EXPECT_EQ(cadena.mid(esperado.size(), c.campos.size()), c.campos);
            }

            // Ctrl+N starts a record and what is typed goes into its first empty field; Ctrl+S saves it.
            QTest::keyClick(&d, Qt::Key_N, Qt::ControlModifier);
            // Without a focused widget the key presses below would dereference null, so the case
            // stops here as a failure.
            if (!d.focusWidget()) {
                ADD_FAILURE() << "no focus";
                return 0;
            }
            EXPECT_EQ(d.focusWidget()->objectName(), QLatin1String(c.primerCampo));
            // For a criterion, Down picks the first kind in the combo. Focus then moves to the
            // data field DBEdit3 so the typed text lands there.
            if (c.primeroEsTipo) {
                QTest::keyClick(d.focusWidget(), Qt::Key_Down);
                d.findChild<QLineEdit*>(u"DBEdit3"_s)->setFocus();
            }
            QTest::keyClicks(d.focusWidget(), u"nuevo.es"_s);
            // Ctrl+S goes to the focused field, so the shortcut must work from inside an editor.
            QTest::keyClick(d.focusWidget(), Qt::Key_S, Qt::ControlModifier);
            // A disabled Save action means nothing is pending, so the new record was written.
            EXPECT_FALSE(boton(&d, "bGuardar")->isEnabled()) << "saved";
            // The tooltip ends with the platform's own text for Ctrl+S in parentheses, such as "
            // (Ctrl+S)". Comparing against NativeText keeps the check valid on every platform.
            EXPECT_TRUE(boton(&d, "bGuardar")->toolTip().endsWith(
                u" (%1)"_s.arg(QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText))))
                << boton(&d, "bGuardar")->toolTip().toStdString();
            d.close();
            return d.result();
        });
        disparar(c.accion);
        // %1 is the column and %2 the table, so the accounts case runs "select count(*) from
        // cuentas where EMAIL = 'nuevo.es'". Each dialog must have written exactly one such row.
        EXPECT_EQ(columna(u"select count(*) from %2 where %1 = 'nuevo.es'"_s.arg(QLatin1String(c.columna), QLatin1String(c.tabla))),
            QStringList{u"1"_s});
    }
}

// Each close path meets the save question with one scripted answer. The table states whether the
// dialog stays open and whether the new account reaches the database.
TEST_P(Registros, CerrarConUnaCuentaNuevaPreguntaSiGuardarla)
{
    const QString pregunta = u"guardar: ¿Guardar los cambios del registro?"_s;
    const struct {
        QString como;
        RespuestaGuardar respuesta;
        bool sigueAbierto;
        bool guardada;
    } casos[] = {
        {u"bCerrar"_s, RespuestaGuardar::Guardar, false, true},
        {u"Escape"_s, RespuestaGuardar::Descartar, false, false},
        {u"cerrarVentana"_s, RespuestaGuardar::Cancelar, true, false},
        {u"bCerrar"_s, RespuestaGuardar::Cancelar, true, false},
        {u"cerrarVentana"_s, RespuestaGuardar::Guardar, false, true},
    };
    // Grows with each saved address, because every case runs against the same table.
    QStringList esperadas;
    int n = 0;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.como.toStdString() + " " + std::to_string(int(caso.respuesta)));
        // The counter gives each case its own address, caso1 to caso5, so saved rows can be told
        // apart.
        const QString email = u"caso%1@c.es"_s.arg(++n);
        guion.manejadores.push_back([&](QDialog& d) {
            auto& f = static_cast<TformCuentas&>(d);
            // Cleared so the log holds only what this case's close produced.
            guion.registro.clear();
            d.show();
            boton(&d, "bInsertar")->trigger();
            QTest::keyClicks(f.txtEmail, email);
            QTest::keyClicks(f.txtServidor->lineEdit(), u"pop.c.es"_s);
            QTest::keyClicks(f.DBEdit4, u"caso"_s);
            QTest::keyClicks(f.DBEdit5, u"clave"_s);
            // Answer for the single save question that the close below triggers.
            guion.respuestasGuardar = {caso.respuesta};
            cerrarDialogo(d, caso.como);
            EXPECT_EQ(d.isVisible(), caso.sigueAbierto);
            // Every close path must ask exactly once, whatever the answer.
            EXPECT_EQ(guion.registro, QStringList{pregunta});
            // Cancelar keeps the dialog and everything typed. Closing again asks a second time,
            // and Descartar then closes without saving.
            if (caso.sigueAbierto) {
                // Nothing typed was lost; closing again asks again.
                EXPECT_EQ(f.txtEmail->text(), email);
                EXPECT_EQ(f.DBEdit5->text(), u"clave"_s);
                guion.respuestasGuardar = {RespuestaGuardar::Descartar};
                f.bCerrar->click();
                EXPECT_FALSE(d.isVisible());
                EXPECT_EQ(guion.registro, (QStringList{pregunta, pregunta}));
            }
            return d.result();
        });
        disparar("actCuentasEmail");
        if (caso.guardada)
            esperadas << email;
        EXPECT_EQ(columna(u"select EMAIL from cuentas order by ID"_s), esperadas);
        EXPECT_FALSE(conjuntosDatos().tCuentas.activo());
    }
    // Two of the five cases save. Each row joins USUARIO "caso", password "clave" and ACTIVA "S",
    // which defaults on a new record. SQLite gets the || operator in place of concat.
    EXPECT_EQ(columna(u"select concat(USUARIO, CONTRASENA, ACTIVA) from cuentas"_s.replace(u"concat(USUARIO, CONTRASENA, ACTIVA)"_s,
                  GetParam() == MotorBD::SQLite ? u"USUARIO || CONTRASENA || ACTIVA"_s : u"concat(USUARIO, CONTRASENA, ACTIVA)"_s)),
        (QStringList{u"casoclaveS"_s, u"casoclaveS"_s}));
}

// Two separate openings: the first changes nothing and must close without a question, and the
// second unticks the active box and must save it on Escape.
TEST_P(Registros, CerrarSinCambiosNoPreguntaYUnaMarcaQuitadaSeGuarda)
{
    cuenta(u"ana@a.es"_s);
    guion.manejadores.push_back([&](QDialog& d) {
        auto& f = static_cast<TformCuentas&>(d);
        d.show();
        f.bCerrar->click();
        EXPECT_FALSE(d.isVisible()) << "nothing pending: no question";
        EXPECT_TRUE(guion.registro.filter(u"guardar"_s).isEmpty());
        return 0;
    });
    disparar("actCuentasEmail");
    guion.manejadores.push_back([&](QDialog& d) {
        auto& f = static_cast<TformCuentas&>(d);
        d.show();
        // A real click unticks the box, making the record pending. The later Escape then asks and
        // saves with Guardar.
        f.DBCheckBox2->click();
        EXPECT_FALSE(f.DBCheckBox2->isChecked());
        guion.respuestasGuardar = {RespuestaGuardar::Guardar};
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
        return 0;
    });
    disparar("actCuentasEmail");
    EXPECT_EQ(columna(u"select ACTIVA from cuentas"_s), QStringList{u"N"_s});
}

// Checks that a checkbox changed through accessibility, as a screen reader would, marks the record
// pending like a click does.
TEST_P(Registros, UnaMarcaCambiadaPorAccesibilidadActivaGuardarYSeGuarda)
{
    cuenta(u"ana@a.es"_s);
    guion.manejadores.push_back([&](QDialog& d) {
        auto& f = static_cast<TformCuentas&>(d);
        EXPECT_FALSE(boton(&d, "bGuardar")->isEnabled());
        // As a screen reader does it: the box's own "toggle" action, no click.
        QAccessibleInterface* casilla = QAccessible::queryAccessibleInterface(f.DBCheckBox2);
        EXPECT_TRUE(casilla && casilla->actionInterface());
        // Without an action interface there is nothing to call, and the EXPECT above has already
        // failed.
        if (!casilla || !casilla->actionInterface())
            return 0;
        casilla->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_FALSE(f.DBCheckBox2->isChecked());
        // Save enabled proves the dialog noticed the change even without a mouse click.
        EXPECT_TRUE(boton(&d, "bGuardar")->isEnabled());
        boton(&d, "bGuardar")->trigger();
        return 0;
    });
    disparar("actCuentasEmail");
    EXPECT_EQ(columna(u"select ACTIVA from cuentas"_s), QStringList{u"N"_s});
}

// Checks that a save refused at close time reports why and keeps the dialog and everything typed
// in it.
TEST_P(Registros, UnGuardadoRechazadoAlCerrarDiceElMotivoYNoCierra)
{
    datos->insertar(u"confianza"_s, {{u"EMAIL"_s, u"a@a.es"_s}, {u"ACTIVO"_s, u"S"_s}});
    guion.manejadores.push_back([&](QDialog& d) {
        auto& f = static_cast<TformConfianza&>(d);
        d.show();
        // An invalid date goes into DBEdit3 and a name into DBEdit2. Answering Guardar makes the
        // save run and fail on the date.
        f.DBEdit3->setFocus();
        QTest::keyClicks(f.DBEdit3, u"30/02/2024"_s);
        QTest::keyClicks(f.DBEdit2, u"Ana"_s);
        guion.respuestasGuardar = {RespuestaGuardar::Guardar};
        f.bCerrar->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(guion.registro, (QStringList{u"dialogo: formConfianza"_s, u"guardar: ¿Guardar los cambios del registro?"_s,
                                      u"error: '30/02/2024' no es una fecha válida"_s}));
        // The log shows the dialog, the question and the date error, in that order. The data set
        // stays open and the typed name survives.
        EXPECT_TRUE(f.conjunto().activo()) << "the data set stays open with the dialog";
        EXPECT_EQ(f.DBEdit2->text(), u"Ana"_s);
        // Descartar then closes without saving, so the database keeps the original row with no
        // name.
        guion.respuestasGuardar = {RespuestaGuardar::Descartar};
        d.close();
        EXPECT_FALSE(d.isVisible());
        return 0;
    });
    disparar("actCuentasConfianza");
    EXPECT_EQ(columna(u"select EMAIL from confianza"_s), QStringList{u"a@a.es"_s});
    // NOMBRE is read back as an empty or null value, the same as before the dialog opened.
    EXPECT_EQ(valor(u"select NOMBRE from confianza"_s).toString(), QString());
}

// Uses a real POP3 server with a two-message mailbox. Its certificate file is trusted for this
// test only and cleared after the action returns.
TEST_P(Registros, ProbarUsaLoQueHayEnPantallaSinGuardarNiLeerMensajes)
{
    ServidorDovecot& dovecot = ServidorDovecot::instancia();
    const QString usuario = dovecot.crearBuzon(u"buena"_s, {"Subject: a\r\n\r\na\r\n", "Subject: b\r\n\r\nb\r\n"});
    configuracion.certificadosConfianza = dovecot.ficheroCertificados();
    cuenta(u"otra@o.es"_s, u"pop.o.es"_s);
    guion.manejadores.push_back([&](QDialog& d) {
        auto& f = static_cast<TformCuentas&>(d);
        const auto escribir = [](QLineEdit* e, const QString& t) {
            e->selectAll();
            QTest::keyClicks(e, t);
        };
        escribir(f.txtServidor->lineEdit(), dovecot.servidor());
        escribir(f.DBEdit4, usuario);
        escribir(f.DBEdit5, u"buena"_s);
        // First try with the right password. bProbar is found by name here and used through the
        // member for the second try.
        f.findChild<QPushButton*>(u"bProbar"_s)->click();
        // Second try with a wrong password. It must end in a warning, not an information message.
        escribir(f.DBEdit5, u"mala"_s);
        f.bProbar->click();
        return 0;
    });
    // The status panel gets a known text beforehand, so any text left behind by a try would show.
    ventana->establecerTextoPanel(0, u"Nº de E-Mail Total: 0"_s);
    disparar("actCuentasEmail");
    configuracion.certificadosConfianza.clear();
    EXPECT_EQ(ventana->textoPanel(0), u"Nº de E-Mail Total: 0"_s) << "a try leaves no \"Error en la conexión\" behind";
    // Three log entries: the dialog, the information for the good try and the warning for the bad
    // one.
    ASSERT_EQ(guion.registro.size(), 3) << guion.registro.join(u'\n').toStdString();
    EXPECT_TRUE(guion.registro[1].startsWith(u"informacion: "_s)) << guion.registro[1].toStdString();
    EXPECT_TRUE(guion.registro[1].contains(u"certificado verificado, emitido por localhost"_s));
    EXPECT_TRUE(guion.registro[1].contains(u"Mensajes en el servidor: 2."_s));
    EXPECT_TRUE(guion.registro[2].startsWith(u"aviso: "_s));
    EXPECT_TRUE(guion.registro[2].contains(u"El servidor rechaza el usuario o la contraseña."_s));
    // Both messages are still in the mailbox, so a try only connects and counts.
    EXPECT_EQ(dovecot.mensajesEnBuzon(usuario), 2);
    // Trying neither saved the server typed on screen nor changed the stored account.
    EXPECT_EQ(columna(u"select POP3 from cuentas"_s), QStringList{u"pop.o.es"_s}) << "trying saves nothing";
}

// "Probar" on a server that never answers: the busy box comes up, the dialog keeps
// painting, and "Cancelar" ends the try without a result box.
TEST_P(Registros, ProbarUnServidorMudoSeCancelaDesdeLaCajaDeEspera)
{
    // Only the POP3 wait matters here, so the test runs once on SQLite.
    if (GetParam() != MotorBD::SQLite)
        GTEST_SKIP() << "the database plays no part";
    // A scripted server that never replies, which keeps the client waiting.
    ServidorPOP3Guion mudo({QByteArrayList{"SILENCIO"}});
    cuenta(u"otra@o.es"_s, u"pop.o.es"_s);
    // The default wait is 30 s, far beyond what this test takes.
    static_assert(ClientePOP3::tiempoEsperaPorDefecto == 30000);
    bool cajaVista = false;
    int pintadas = 0;
    QElapsedTimer reloj;
    guion.manejadores.push_back([&](QDialog& d) {
        auto& f = static_cast<TformCuentas&>(d);
        f.show();
        // Lets the dialog show before typing starts.
        QCoreApplication::processEvents();
        for (const auto& [campo, texto] : {std::pair{f.txtServidor->lineEdit(), mudo.servidor()}, {f.DBEdit4, u"ana"_s},
                 {f.DBEdit5, u"clave"_s}}) {
            campo->selectAll();
            QTest::keyClicks(campo, texto);
        }
        // Counts Paint events reaching the dialog. Returning false lets every event through, so
        // painting is not disturbed.
        struct ContarPintadas : QObject {
            int& n;
            explicit ContarPintadas(int& cuenta) : n(cuenta) {}
            bool eventFilter(QObject*, QEvent* e) override
            {
                n += e->type() == QEvent::Paint;
                return false;
            }
        } contador(pintadas);
        f.installEventFilter(&contador);
        // Every 20 ms the timer asks for a repaint and looks for the progress box.
        // bProbar->click() only returns when the try ends, so these timeouts run only if events
        // are processed during the wait.
        QTimer turno;
        QObject::connect(&turno, &QTimer::timeout, &f, [&] {
            f.update();
            auto* caja = f.findChild<QProgressDialog*>(u"esperaServidor"_s);
            // Acts once, when the box is visible and the server reports it has gone silent. It
            // checks the label and clicks the box's push button to cancel.
            if (!cajaVista && caja && caja->isVisible() && mudo.callado()) {
                cajaVista = true;
                EXPECT_TRUE(caja->labelText().contains(u"Probando"_s));
                caja->findChild<QPushButton*>()->click();
            }
        });
        turno.start(20);
        reloj.start();
        f.bProbar->click();
        // The filter and the timer live only in this handler, so the filter is removed before they
        // go out of scope.
        f.removeEventFilter(&contador);
        f.hide();
        return 0;
    });
    disparar("actCuentasEmail");
    EXPECT_TRUE(cajaVista);
    EXPECT_GT(pintadas, 0) << "the dialog painted during the wait";
    EXPECT_LT(reloj.elapsed(), 20000) << "Cancelar ended the wait, not the server's silence";
    // Only the dialog entry is logged: cancelling shows no result box.
    EXPECT_EQ(guion.registro.size(), 1) << guion.registro.join(u'\n').toStdString();
}

// TIPO holds ADJUNTO, which is not in the kind combo, so the combo shows no item and empty text.
TEST_P(Registros, CriterioAdjuntoSinTipoEnLaListaSeGuardaIgual)
{
    datos->insertar(u"criteriosspam"_s,
        {{u"TIPO"_s, u"ADJUNTO"_s}, {u"DATO"_s, u"factura.exe"_s}, {u"OPERADOR"_s, u"EXACTA"_s}, {u"ACTIVO"_s, u"S"_s}});
    guion.manejadores.push_back([&](QDialog& d) {
        auto& f = static_cast<TformCriteriosSpam&>(d);
        EXPECT_EQ(d.windowTitle(), u"Criterios de Spam"_s);
        EXPECT_EQ(f.DBComboBox1->currentIndex(), -1);
        EXPECT_EQ(f.DBComboBox1->currentText(), QString());
        EXPECT_EQ(f.DBComboBox2->currentText(), u"EXACTA"_s);
        EXPECT_EQ(f.DBEdit3->text(), u"factura.exe"_s);
        // Appending "2" and saving must keep the kind, even though the combo never displayed it.
        QTest::keyClicks(f.DBEdit3, u"2"_s);
        boton(&d, "bGuardar")->trigger();
        return 0;
    });
    disparar("actCriteriosSpamEditar");
    // SQLite gets || where the server engine uses concat. The stored row keeps ADJUNTO with the
    // edited data.
    EXPECT_EQ(columna(u"select concat(TIPO, '|', DATO) from criteriosspam"_s.replace(
                  u"concat(TIPO, '|', DATO)"_s, GetParam() == MotorBD::SQLite ? u"TIPO || '|' || DATO"_s : u"concat(TIPO, '|', DATO)"_s)),
        QStringList{u"ADJUNTO|factura.exe2"_s});
}

// Checks that a new criterion defaults to EXACTA and active, and that it cannot be saved until a
// kind is chosen.
TEST_P(Registros, CriterioNuevoExactoActivoYSinTipoNoSeGuarda)
{
    guion.manejadores.push_back([&](QDialog& d) {
        auto& f = static_cast<TformCriteriosSpam&>(d);
        EXPECT_EQ(f.DBComboBox2->itemText(0), u"EXACTA"_s);
        boton(&d, "bInsertar")->trigger();
        EXPECT_EQ(f.DBComboBox2->currentText(), u"EXACTA"_s);
        EXPECT_TRUE(f.DBCheckBox2->isChecked());
        EXPECT_EQ(f.DBComboBox1->currentIndex(), -1);
        QTest::keyClicks(f.DBEdit3, u"oferta"_s);
        boton(&d, "bGuardar")->trigger();
        // Saving without a kind logs errorTipoCriterio and leaves the data set inserting, so the
        // typed data is kept.
        EXPECT_EQ(guion.registro.last(), u"error: "_s + errorTipoCriterio);
        EXPECT_EQ(f.conjunto().estado(), ConjuntoDatos::Estado::Insertando);

        // setCurrentIndex does not emit activated, which Qt sends only on user interaction. The
        // signal is emitted by hand so the dialog takes the chosen kind.
        f.DBComboBox1->setCurrentIndex(0);
        Q_EMIT f.DBComboBox1->activated(0);
        boton(&d, "bGuardar")->trigger();
        // Navegando means the second save succeeded. The database then holds the first kind,
        // ASUNTO, and only one error was logged.
        EXPECT_EQ(f.conjunto().estado(), ConjuntoDatos::Estado::Navegando);
        return 0;
    });
    disparar("actCriteriosSpamEditar");
    EXPECT_EQ(columna(u"select TIPO from criteriosspam"_s), QStringList{u"ASUNTO"_s});
    EXPECT_EQ(columna(u"select OPERADOR from criteriosspam"_s), QStringList{u"EXACTA"_s});
    EXPECT_EQ(columna(u"select ACTIVO from criteriosspam"_s), QStringList{u"S"_s});
    EXPECT_EQ(guion.registro.filter(u"error"_s).size(), 1);
}

// Checks that Delete in the grid removes a row only after a yes to the confirmation.
TEST_P(Registros, BorrarUnaFilaDeLaRejillaTrasLaConfirmacion)
{
    datos->insertar(u"confianza"_s, {{u"EMAIL"_s, u"a@a.es"_s}, {u"ACTIVO"_s, u"S"_s}});
    datos->insertar(u"confianza"_s, {{u"EMAIL"_s, u"b@b.es"_s}, {u"ACTIVO"_s, u"S"_s}});
    guion.manejadores.push_back([&](QDialog& d) {
        auto* g = d.findChild<DataGrid*>(u"tablaConfianza"_s);
        irAFila(g, 0);
        guion.respuestas = {false};
        QTest::keyClick(g->vista(), Qt::Key_Delete);
        EXPECT_EQ(g->filasVisibles(), 2);
        guion.respuestas = {true};
        QTest::keyClick(g->vista(), Qt::Key_Delete);
        EXPECT_EQ(g->filasVisibles(), 1);
        // One row remains, and the footer summary of ID must read "1".
        EXPECT_EQ(g->sumario(u"ID"_s), u"1"_s);
        return 0;
    });
    disparar("actVisualizarConfianza");
    EXPECT_EQ(columna(u"select EMAIL from confianza"_s), QStringList{u"b@b.es"_s});
    EXPECT_EQ(guion.registro.filter(u"pregunta"_s),
        (QStringList{u"pregunta: ¿Eliminar el registro?"_s, u"pregunta: ¿Eliminar el registro?"_s}));
}

// The message history viewer reconnects with the settings: the embedded database.
class HistoricoEnRejilla : public ::testing::Test {
protected:
    void SetUp() override
    {
        datos.abrirSQLite(carpeta.ruta(u"velmoran.db"_s));
        md = &datos;
        // Three history rows, m1 to m3, each with a subject and a fixed date and time.
        for (int i = 1; i <= 3; ++i)
            datos.insertar(u"historico"_s, {{u"ID"_s, u"m%1"_s.arg(i)}, {u"ASUNTO"_s, u"Asunto %1"_s.arg(i)},
                                               {u"FECHA"_s, QDateTime(QDate(2024, 5, i), QTime(9, 30))}});
    }
    // Clears the global before the members are destroyed, so md never points at a destroyed
    // database.
    void TearDown() override { md = nullptr; }
    // The rows come from the database beside the window: a cell asked for arrives later.
    static QString texto(DataGrid* g, int fila, int columna)
    {
        const auto esperar = [g] { EXPECT_TRUE(QTest::qWaitFor([g] { return !g->buscando(); }, 10000)); };
        esperar();
        QAbstractItemModel* m = g->vista()->model();
        // The first read only starts fetching the row. Its result is thrown away and the cell is
        // read again after the wait.
        m->index(fila, columna).data();
        esperar();
        return m->index(fila, columna).data().toString();
    }
    // Members are destroyed in reverse order: the window goes first, then the database, and the
    // folder last.
    CarpetaPrueba carpeta;
    DialogosGuionVentanas guion;
    Tmd datos;
    TformMenuPrincipal ventana;
};

TEST_F(HistoricoEnRejilla, EditarUnaCeldaGuardaYUnValorRechazadoVuelveAlGuardado)
{
    guion.manejadores.push_back([&](QDialog& d) {
        auto* g = d.findChild<DataGrid*>(u"tablaHistorico"_s);
        QAbstractItemModel* m = g->vista()->model();
        const int asunto = g->modelo()->columnaDe(u"ASUNTO"_s);
        const int fecha = g->modelo()->columnaDe(u"FECHA"_s);
        EXPECT_EQ(texto(g, 1, asunto), u"Asunto 2"_s);
        // A text cell accepts the new subject and writes it to the database.
        EXPECT_TRUE(m->setData(m->index(1, asunto), u"Cambiado"_s));
        // An impossible date is refused. The cell then shows the stored value again, formatted as
        // day/month/year with the time.
        EXPECT_FALSE(m->setData(m->index(1, fecha), u"30/02/2024"_s));
        EXPECT_EQ(m->index(1, fecha).data().toString(), u"02/05/2024 09:30:00"_s);
        // The filter is the database's: over every row, and the footer counts what passes.
        g->establecerFiltro(u"ASUNTO"_s, u"cambi"_s);
        EXPECT_EQ(texto(g, 0, asunto), u"Cambiado"_s);
        EXPECT_EQ(g->filasVisibles(), 1);
        // The IDAUTO footer counts the rows that pass the filter, and only the edited one does.
        EXPECT_EQ(g->sumario(u"IDAUTO"_s), u"1"_s);
        // An empty filter value removes the filter. Sorting by IDAUTO descending then puts the
        // third row first.
        g->establecerFiltro(u"ASUNTO"_s, QString());
        g->vista()->sortByColumn(g->modelo()->columnaDe(u"IDAUTO"_s), Qt::DescendingOrder);
        EXPECT_EQ(texto(g, 0, asunto), u"Asunto 3"_s);
        return 0;
    });
    hijo<QAction>(ventana, "actVisualizarHistorico")->trigger();
    QSqlQuery q = datos.consultar(u"select ASUNTO from historico order by IDAUTO"_s);
    QStringList asuntos;
    while (q.next())
        asuntos << q.value(0).toString();
    // Only the edited row changed in the database, and its neighbours are untouched.
    EXPECT_EQ(asuntos, (QStringList{u"Asunto 1"_s, u"Cambiado"_s, u"Asunto 3"_s}));
    // The refused date is reported once through the error box.
    EXPECT_EQ(guion.registro, (QStringList{u"dialogo: formVisualizar"_s, u"error: '30/02/2024' no es una fecha válida"_s}));
}

} // namespace

namespace {

// With a server database, the current-messages history reconnects first: the main
// window's message list, open on the old connection, is left closed.
TEST(HistoricoConServidor, ReconectaYDejaCerradaLaListaDeMensajes)
{
    // The database, folder and guion are local here, and md points at the local database. The main
    // window is built in an inner scope so it is destroyed before md is cleared.
    CarpetaPrueba carpeta;
    DialogosGuionVentanas guion;
    Tmd datos;
    md = &datos;
    ServidorMariaDB& s = ServidorMariaDB::instancia();
    s.crearBD(u"velmoran_visor_reconexion"_s);
    // Points the settings at the MariaDB test server and its own database. conectarBD() then
    // connects, and the schema script from the resources creates the tables.
    configuracion.tipoBDMySQL = true;
    configuracion.bdServidor = u"127.0.0.1"_s;
    configuracion.bdPuerto = QString::number(s.puerto());
    configuracion.bdNombre = u"velmoran_visor_reconexion"_s;
    configuracion.bdUsuario = s.usuario();
    configuracion.bdContrasena = s.contrasena();
    conectarBD();
    QFile script(u":/sql/mysql.sql"_s);
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    ejecutarScript(datos.bd(), QString::fromUtf8(script.readAll()));
    {
        TformMenuPrincipal ventana;
        // Fills the received messages and reloads the main window's list, which must show four
        // rows on the current connection.
        llenarRecibidos(datos);
        ventana.recargarRecibidos();
        ASSERT_EQ(hijo<DataGrid>(ventana, "tablaEmailRecibidos")->filasVisibles(), 4);
        // One row in the history table is what the viewer must find after it reconnects.
        datos.insertar(u"historico"_s, {{u"ID"_s, u"m1"_s}, {u"ASUNTO"_s, u"Guardado"_s}});
        int filas = -1;
        guion.manejadores.push_back([&](QDialog& d) {
            auto* g = d.findChild<DataGrid*>(u"tablaHistorico"_s);
            // Waits for the viewer's grid to stop searching before counting, because rows arrive
            // later.
            EXPECT_TRUE(QTest::qWaitFor([g] { return !g->buscando(); }, 10000));
            filas = g->filasVisibles();
            return 0;
        });
        hijo<QAction>(ventana, "actVisualizarHistorico")->trigger();
        // The viewer sees the single history row. The main window's message list is left with zero
        // rows and the log holds no error.
        EXPECT_EQ(filas, 1);
        EXPECT_EQ(hijo<DataGrid>(ventana, "tablaEmailRecibidos")->filasVisibles(), 0);
        EXPECT_TRUE(guion.registro.filter(u"error"_s).isEmpty()) << guion.registro.join(u'\n').toStdString();
    }
    // Cleared only after the window scope has ended, so the window never outlives the database it
    // used.
    md = nullptr;
}

} // namespace
