// The configuration dialog over a temporary settings file, and the main window's command for it.
#include "ui/configuracion/TformConfiguracion.h"

#include "core/Configuracion.h"
#include "core/FicheroIni.h"
#include "core/Rutas.h"
#include "support/EntornoPrueba.h"
#include "support/ventanas/DialogosGuionVentanas.h"
#include "support/ventanas/HijoVentana.h"
#include "ui/aviso/TformAviso.h"
#include "ui/principal/TformMenuPrincipal.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

namespace {

// No window here: each test works on the dialog alone, over a settings file inside the test's
// folder.
class Configuracion : public ::testing::Test {
protected:
    // Returns the stored value of a key, or no value when the key is absent. Comparing the result
    // to QString() therefore asserts that the key exists with an empty value.
    std::optional<QString> valorIni(const QString& seccion, const char* clave) const
    {
        return FicheroIni::leer(carpeta.ini(), seccion, QString::fromUtf8(clave));
    }
    void escribirIni(const char* contenido) const { carpeta.escribirIni(QByteArray(contenido)); }

    CarpetaPrueba carpeta;
    DialogosGuionVentanas dialogos;
};

// With no settings file the dialog shows its built-in defaults, and accepting unchanged writes
// those defaults out.
TEST_F(Configuracion, SinFicheroMuestraLosValoresPorDefectoYAceptarLosGuarda)
{
    TformConfiguracion f;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Configuración"));
    EXPECT_EQ(f.tab->currentWidget(), f.tabBD);
    QStringList paginas;
    for (int i = 0; i < f.tab->count(); ++i)
        paginas << f.tab->tabText(i);
    EXPECT_EQ(paginas, (QStringList{"Base de datos", "Histórico de emails", "Spam", "Opciones generales",
                           "Programación", "Proxy"}));
    EXPECT_EQ(f.PageControl1->currentWidget(), f.tabSpamOtras);
    EXPECT_EQ(f.PageControl1->tabText(0), QStringLiteral("Opciones generales"));

    EXPECT_EQ(f.txtMinutos->text(), QStringLiteral("15"));
    EXPECT_EQ(f.txtPuerto->text(), QStringLiteral("110"));
    EXPECT_EQ(f.txtSpamNumCaracteres->text(), QStringLiteral("6"));
    EXPECT_EQ(f.PageControl1->tabText(2), QStringLiteral("Puntuación"));
    EXPECT_EQ(f.txtPuntuacionSpam->text(), QStringLiteral("99.7"));
    EXPECT_FALSE(f.opPuntuacionEliminar->isChecked()) << "the score alone deletes nothing unless chosen";
    EXPECT_EQ(f.txtMySQLProtocolo->currentText(), QStringLiteral("mysql-4.1"));
    EXPECT_EQ(f.txtMySQLProtocolo->count(), 6);
    EXPECT_EQ(f.txtMySQLPuerto->text(), QStringLiteral("3306"));
    EXPECT_EQ(f.txtVisualizarEmailUbicacionAdjuntos->text(), Rutas::carpeta() + QStringLiteral("Adjuntos"));
    EXPECT_TRUE(f.opBDLocal->isChecked());
    EXPECT_FALSE(f.gbConexion->isEnabled());
    EXPECT_FALSE(f.gbCrearTablas->isEnabled());
    // Covers every check box in the dialog: the listed ones must start checked and all others
    // unchecked. A new check box that starts checked must be added to this list.
    for (QCheckBox* c : f.findChildren<QCheckBox*>()) {
        static const QStringList marcadas{"opComprobarSpam", "opSpamAutoActivar", "opSpamEmailConfianzaQuitar",
            "opSpamDesdeNombreConfianzaNoPermitir", "opSpamIPConfianzaNoPermitir", "opSpamConfianzaIP",
            "opSpamConfianzaNombre", "opSpamConfianzaEmail", "opGuardarLogErroresImportante",
            "opGuardarLogInfoImportante", "opPapeleraGuardarCopia", "opPuntuacionActiva"};
        EXPECT_EQ(c->isChecked(), marcadas.contains(c->objectName())) << c->objectName().toStdString();
    }
    // The three password fields show masked text.
    for (QLineEdit* e : {f.txtBDMySQLContrasena, f.txtBDMySQLContrasena2, f.txtContrasenaS})
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);

    f.bAceptar->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // An empty registro means acceptance raised no validation message.
    EXPECT_TRUE(dialogos.registro.isEmpty()) << dialogos.registro.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(valorIni(Seccion::programacion, "Intervalo"), QStringLiteral("15"));
    EXPECT_EQ(valorIni(Seccion::spam, "Activar regla automática"), QStringLiteral("1"));
    EXPECT_EQ(valorIni(Seccion::puntuacion, "Umbral spam"), QStringLiteral("99.7"));
    // "0" matches the local database option that was shown checked.
    EXPECT_EQ(valorIni(Seccion::baseDatos, "Tipo BD MySQL"), QStringLiteral("0"));
    EXPECT_EQ(valorIni(Seccion::papelera, "Guardar copia"), QStringLiteral("1"));
    EXPECT_EQ(valorIni(Seccion::papelera, "Días"), QStringLiteral("30"));
    // Accepting what was shown changes nothing in force: plain servers keep working.
    EXPECT_EQ(valorIni(Seccion::opcionesGenerales, "Exigir TLS"), QStringLiteral("0"));
    EXPECT_FALSE(configuracion.exigirTLS);
}

// The trash settings sit on the Spam page, and the anti-spam warning's wording follows them live,
// without accepting. For example, 30 days gives "durante 30 días", 0 gives "sin límite de tiempo",
// and an unchecked copy box gives the permanent-deletion text.
TEST_F(Configuracion, PapeleraEnLaPaginaSpamYElAvisoDeEliminarDiceCuantoSeGuarda)
{
    TformConfiguracion f;
    EXPECT_EQ(f.txtPapeleraDias->text(), QStringLiteral("30"));
    EXPECT_TRUE(f.tabSpamGenerales->isAncestorOf(f.opPapeleraGuardarCopia));
    EXPECT_TRUE(f.lAvisoAntispam->text().contains(QStringLiteral("se conserva durante 30 días")));
    f.txtPapeleraDias->setText(QStringLiteral("0"));
    EXPECT_TRUE(f.lAvisoAntispam->text().contains(QStringLiteral("se conserva sin límite de tiempo")));
    f.opPapeleraGuardarCopia->setChecked(false);
    EXPECT_FALSE(f.txtPapeleraDias->isEnabled());
    EXPECT_TRUE(f.lAvisoAntispam->text().startsWith(
        QStringLiteral("Atención: si activa esta opción los emails calificados como SPAM serán eliminados definitivamente")));

    // A number of days that is not a number: nothing is written, the field is shown.
    f.opPapeleraGuardarCopia->setChecked(true);
    // Validation runs before any write: the error names the bad text, no file is created, and the
    // main tab switches to the field's page.
    f.txtPapeleraDias->setText(QStringLiteral("7x"));
    f.bAceptar->click();
    EXPECT_EQ(dialogos.registro, QStringList{QStringLiteral("error: '7x' no es un valor entero válido")});
    EXPECT_FALSE(QFile::exists(carpeta.ini()));
    EXPECT_EQ(f.tab->currentWidget(), f.tabSpam);

    dialogos.registro.clear();
    f.opPapeleraGuardarCopia->setChecked(false);
    // The days field is disabled here but still validated and written. "0" is stored and reaches
    // the global settings too.
    f.txtPapeleraDias->setText(QStringLiteral("0"));
    f.bAceptar->click();
    EXPECT_EQ(valorIni(Seccion::papelera, "Guardar copia"), QStringLiteral("0"));
    EXPECT_EQ(valorIni(Seccion::papelera, "Días"), QStringLiteral("0"));
    EXPECT_FALSE(configuracion.papeleraGuardarCopia);
    EXPECT_EQ(configuracion.papeleraDias, 0);
}

// Visibility rules depend on the values read at load, so each case writes its file and builds a
// new dialog. For example, the proxy case with authentication set shows the proxy user fields, and
// the "ask for user" case hides the MySQL user and password fields.
TEST_F(Configuracion, LasReglasDeVisibilidadAlCargar)
{
    struct Caso {
        const char* ini;
        // Expected visibility of opEliminarSpam, the four auto-rule boxes, the proxy credentials
        // and the MySQL credentials, in that order.
        bool eliminarSpam, autoAsunto, usuarioProxy, usuarioBD;
    };
    const Caso casos[] = {
        // Nothing set: the built state, with "Comprobar Spam" on by default.
        {"", true, true, false, true},
        // Off at load fires no rule: "Activar antispam" stays hidden, the add-to-rules boxes shown.
        {"[Spam]\nComprobar Spam=0\n", false, true, false, true},
        {"[Proxy]\nAutenticación=1\n", true, true, true, true},
        {"[Base de datos]\nTipo BD MySQL - Pedir usuario al inicio=1\n", true, true, false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ini);
        escribirIni(c.ini);
        TformConfiguracion f;
        EXPECT_EQ(!f.opEliminarSpam->isHidden(), c.eliminarSpam);
        for (QWidget* w : {f.opSpamAutoAsunto, f.opSpamAutoDesde, f.opSpamAutoIP, f.opSpamAutoAdjunto})
            EXPECT_EQ(!w->isHidden(), c.autoAsunto);
        // These two boxes are shown in all four cases.
        EXPECT_FALSE(f.opSpamAutoDesdeNombre->isHidden());
        EXPECT_FALSE(f.opSpamAutoActivar->isHidden());
        for (QWidget* w : std::initializer_list<QWidget*>{f.lUsu, f.lContra, f.txtNombreUsuarioS, f.txtContrasenaS})
            EXPECT_EQ(!w->isHidden(), c.usuarioProxy);
        for (QWidget* w : std::initializer_list<QWidget*>{f.txtBDMySQLUsuario, f.txtBDMySQLContrasena,
                 f.txtBDMySQLContrasena2, f.lContra1, f.lContra2, f.Label10})
            EXPECT_EQ(!w->isHidden(), c.usuarioBD);
    }
}

// Unchecking "Comprobar Spam" after load hides its dependent boxes, but accepting still writes the
// hidden "Eliminar Spam" value unchanged.
TEST_F(Configuracion, DesmarcarComprobarSpamOcultaActivarAntispamPeroSuValorSeGuarda)
{
    escribirIni("[Spam]\nEliminar Spam=1\n");
    TformConfiguracion f;
    EXPECT_TRUE(f.opEliminarSpam->isChecked());
    f.opComprobarSpam->click();
    EXPECT_TRUE(f.opEliminarSpam->isHidden());
    EXPECT_TRUE(f.opSpamAutoAsunto->isHidden());
    f.bAceptar->click();
    EXPECT_EQ(valorIni(Seccion::spam, "Comprobar Spam"), QStringLiteral("0"));
    EXPECT_EQ(valorIni(Seccion::spam, "Eliminar Spam"), QStringLiteral("1"));
}

// Mismatched MySQL passwords reject acceptance. The dialog goes back to the database tab from
// wherever it was, focuses the first password, and leaves the file byte for byte as written.
TEST_F(Configuracion, ContrasenasDistintasVuelvenALaPaginaDeBaseDeDatos)
{
    escribirIni("[Programación]\nIntervalo=30\n");
    TformConfiguracion f;
    f.opBDMySQL->click();
    f.txtBDMySQLContrasena->setText(QStringLiteral("una"));
    f.txtBDMySQLContrasena2->setText(QStringLiteral("otra"));
    f.tab->setCurrentWidget(f.tabProxy);
    f.bAceptar->click();
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_EQ(f.tab->currentWidget(), f.tabBD);
    EXPECT_EQ(f.focusWidget(), f.txtBDMySQLContrasena);
    EXPECT_EQ(dialogos.registro, QStringList{QStringLiteral("informacion: Las contraseñas deben coincidir.")});
    EXPECT_EQ(carpeta.leerIni(), QByteArray("[Programación]\nIntervalo=30\n"));
}

TEST_F(Configuracion, UnNumeroNoValidoLlevaASuCampoSinEscribirNada)
{
    // Pointers to members let one loop test each field with its page. For example, "12a" in
    // txtMinutos must bring up tabProgramacion.
    const struct {
        QLineEdit* TformConfiguracion::*campo;
        QWidget* TformConfiguracion::*pagina;
        const char* texto;
    } casos[] = {
        {&TformConfiguracion::txtMinutos, &TformConfiguracion::tabProgramacion, "12a"},
        {&TformConfiguracion::txtPuerto, &TformConfiguracion::tabProxy, "x"},
        {&TformConfiguracion::txtSpamNumCaracteres, &TformConfiguracion::tabSpam, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        dialogos.registro.clear();
        TformConfiguracion f;
        // Each case starts from a fresh dialog with the Spam sub-page set, so only the main tab's
        // switch is under test.
        f.PageControl1->setCurrentWidget(f.tabSpamGenerales);
        (f.*c.campo)->setText(QString::fromUtf8(c.texto));
        f.bAceptar->click();
        EXPECT_EQ(f.result(), QDialog::Rejected);
        EXPECT_EQ(f.tab->currentWidget(), f.*c.pagina);
        EXPECT_EQ(f.focusWidget(), f.*c.campo);
        // An empty field counts as invalid too, and the error quotes it as ''.
        EXPECT_EQ(dialogos.registro,
            QStringList{QStringLiteral("error: '%1' no es un valor entero válido").arg(QString::fromUtf8(c.texto))});
        EXPECT_FALSE(QFile::exists(carpeta.ini()));
    }
}

// The first dialog is in its own scope, so it is gone before the file is read back and a second
// dialog loads it.
TEST_F(Configuracion, LaContrasenaDelProxyVuelveEnClaroAlAbrirDeNuevo)
{
    {
        TformConfiguracion f;
        f.tab->setCurrentWidget(f.tabProxy);
        f.opServidorAutenticacion->click();
        EXPECT_FALSE(f.txtContrasenaS->isHidden());
        f.txtNombreUsuarioS->setText(QStringLiteral("proxy"));
        // The non-ASCII character checks that the stored form round-trips the text exactly.
        f.txtContrasenaS->setText(QStringLiteral("secreta ñ"));
        f.bAceptar->click();
    }
    // Even the decoded file text does not hold the password in the clear.
    EXPECT_FALSE(FicheroIni::decodificar(carpeta.leerIni()).contains(QStringLiteral("secreta")));
    TformConfiguracion f;
    EXPECT_TRUE(f.opServidorAutenticacion->isChecked());
    EXPECT_EQ(f.txtNombreUsuarioS->text(), QStringLiteral("proxy"));
    EXPECT_EQ(f.txtContrasenaS->text(), QStringLiteral("secreta ñ"));
}

// Choosing MySQL enables the connection and table-creation groups. Accepting stores "1", updates
// the global flag, and a new dialog reads the choice back.
TEST_F(Configuracion, ElTipoDeBaseDeDatosSeEligeYSeVuelveALeer)
{
    {
        TformConfiguracion f;
        f.opBDMySQL->click();
        EXPECT_TRUE(f.gbConexion->isEnabled());
        EXPECT_TRUE(f.gbCrearTablas->isEnabled());
        f.bAceptar->click();
    }
    EXPECT_EQ(valorIni(Seccion::baseDatos, "Tipo BD MySQL"), QStringLiteral("1"));
    EXPECT_TRUE(configuracion.tipoBDMySQL);
    TformConfiguracion f;
    EXPECT_TRUE(f.opBDMySQL->isChecked());
    EXPECT_FALSE(f.opBDLocal->isChecked());
    EXPECT_TRUE(f.gbConexion->isEnabled());
}

// The chooser opens in the script's own folder with the own-script file preselected, and that file
// exists on disk before the chooser is handled.
TEST_F(Configuracion, ElSelectorDeScriptProponeElScriptPropio)
{
    TformConfiguracion f;
    f.opBDMySQL->click();
    const QString propio = Rutas::carpeta() + carpetaScriptPropio + QLatin1Char('/') + nombreScriptPropio;
    dialogos.manejadores.push_back([&](QDialog& d) {
        // The reference dynamic_cast throws std::bad_cast if the seam is handed something other
        // than a file dialog.
        auto& selector = dynamic_cast<QFileDialog&>(d);
        EXPECT_EQ(selector.windowTitle(), QStringLiteral("Seleccione script SQL de MySQL"));
        EXPECT_EQ(selector.directory().absolutePath(), Rutas::carpeta() + carpetaScriptPropio);
        EXPECT_EQ(selector.defaultSuffix(), QStringLiteral("sql"));
        EXPECT_EQ(selector.selectedFiles(), QStringList{propio});
        // The proposal is on disk, written from the built-in copy.
        EXPECT_TRUE(QFile::exists(propio));
        return int(QDialog::Accepted);
    });
    f.bSeleccionarScriptMySQL->click();
    EXPECT_EQ(f.txtMySQLFicheroScript->text(), propio);
    // The seam logs the chooser by its object name, dlAbrir.
    EXPECT_EQ(dialogos.registro, QStringList{QStringLiteral("dialogo: dlAbrir")});

    // Cancelled: the path stays as it was.
    dialogos.manejadores.push_back([](QDialog&) { return int(QDialog::Rejected); });
    f.bSeleccionarScriptMySQL->click();
    EXPECT_EQ(f.txtMySQLFicheroScript->text(), propio);
}

TEST_F(Configuracion, LosCertificadosDeConfianzaSeEligenYSeGuardan)
{
    // Away from the database's folder, where a chooser never opens.
    ASSERT_TRUE(QDir().mkpath(carpeta.ruta(QStringLiteral("certificados"))));
    // Both files are created empty because the chooser accepts only existing files.
    const QString antes = carpeta.ruta(QStringLiteral("certificados/antes.pem"));
    const QString elegido = carpeta.ruta(QStringLiteral("certificados/autoridad.pem"));
    for (const QString& ruta : {antes, elegido}) {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    escribirIni(QStringLiteral("[Opciones generales]\nCertificados de confianza=%1\n").arg(antes).toUtf8().constData());
    TformConfiguracion f;
    EXPECT_EQ(f.txtCertificadosConfianza->text(), antes);
    EXPECT_TRUE(f.tabOpcionesGenerales->isAncestorOf(f.bCertificadosConfianza));

    // Cancelled: the path stays as it was.
    dialogos.manejadores.push_back([](QDialog&) { return int(QDialog::Rejected); });
    f.bCertificadosConfianza->click();
    EXPECT_EQ(f.txtCertificadosConfianza->text(), antes);

    dialogos.manejadores.push_back([&](QDialog& d) {
        auto& selector = dynamic_cast<QFileDialog&>(d);
        EXPECT_EQ(selector.fileMode(), QFileDialog::ExistingFile);
        // The chooser starts on the path already in the field.
        EXPECT_EQ(selector.selectedFiles(), QStringList{antes}) << "it opens on the current file";
        selector.selectFile(elegido);
        return int(QDialog::Accepted);
    });
    f.bCertificadosConfianza->click();
    EXPECT_EQ(f.txtCertificadosConfianza->text(), elegido);
    // One entry per opening, the cancelled one included.
    EXPECT_EQ(dialogos.registro, (QStringList{QStringLiteral("dialogo: dlCertificados"), QStringLiteral("dialogo: dlCertificados")}));

    f.bAceptar->click();
    EXPECT_EQ(valorIni(Seccion::opcionesGenerales, "Certificados de confianza"), elegido);
    // Accepting also updates the global setting in force, not only the file.
    EXPECT_EQ(configuracion.certificadosConfianza, elegido);
    TformConfiguracion otra;
    EXPECT_EQ(otra.txtCertificadosConfianza->text(), elegido);

    // Emptied: only the system's authorities again.
    otra.txtCertificadosConfianza->clear();
    otra.bAceptar->click();
    // The key stays in the file with an empty value rather than being removed.
    EXPECT_EQ(valorIni(Seccion::opcionesGenerales, "Certificados de confianza"), QString());
    EXPECT_TRUE(configuracion.certificadosConfianza.isEmpty());
}

// The MySQL tools read the values on screen, not saved ones. The connection test rejects the port
// "33o6", whose letter o makes it non-numeric, with the same message acceptance would give.
TEST_F(Configuracion, LasHerramientasUsanLosDatosDeLaPantalla)
{
    Tmd datos;
    // The tools need md. It points at this local Tmd only until the end of the test.
    md = &datos;
    TformConfiguracion f;
    f.opBDMySQL->click();
    f.txtBDMySQLServidor->setText(QStringLiteral("127.0.0.1"));
    f.txtMySQLPuerto->setText(QStringLiteral("33o6"));
    f.bProbarConexionMySQL->click();
    EXPECT_EQ(dialogos.registro, QStringList{QStringLiteral("error: '33o6' no es un valor entero válido")});

    dialogos.registro.clear();
    f.txtMySQLFicheroScript->setText(carpeta.ruta(QStringLiteral("no-existe.sql")));
    // The first true answers the question the table-creation command asks first. The nonexistent
    // script is then reported as the second entry.
    dialogos.respuestas = {true};
    f.bMySQLCrearTablas->click();
    // Checked before [1] is read, so a shorter log stops the test instead of reading out of range.
    ASSERT_EQ(dialogos.registro.size(), 2);
    EXPECT_EQ(dialogos.registro[1], QStringLiteral("aviso: El fichero de script SQL seleccionado no existe."));
    md = nullptr;
}

TEST_F(Configuracion, LaAccionMuestraElDialogoYRecargaLaConfiguracionAlCerrar)
{
    Tmd datos;
    datos.abrirSQLite(carpeta.ruta(QStringLiteral("velmoran.db")));
    md = &datos;
    TformMenuPrincipal ventana;
    ASSERT_TRUE(hijo<QAction>(ventana, "actConfiguracion")->isEnabled());
    escribirIni("[Programación]\nIntervalo=7\n");
    // Writing the file alone leaves the global value as it was.
    EXPECT_EQ(configuracion.intervaloMinutos, 20);
    dialogos.manejadores.push_back([](QDialog& d) {
        auto& f = dynamic_cast<TformConfiguracion&>(d);
        EXPECT_EQ(f.txtMinutos->text(), QStringLiteral("7"));
        f.bCancelar->click();
        // The dialog is cancelled, yet the global interval becomes 7 afterwards, so the settings
        // are reloaded when the dialog closes whatever its result.
        return f.result();
    });
    hijo<QAction>(ventana, "actConfiguracion")->trigger();
    EXPECT_EQ(dialogos.registro, QStringList{QStringLiteral("dialogo: formConfiguracion")});
    EXPECT_EQ(configuracion.intervaloMinutos, 7);
    md = nullptr;
}

// FormCreate sets the window up, and each acceptance starts or stops the check timer from the
// checkbox and minutes shown. For example, checked with "2" gives 120000 ms, while "0", "" or
// unchecked stop it.
TEST_F(Configuracion, LaComprobacionAutomaticaSeAplicaAlAceptarYCeroLaDetiene)
{
    Tmd datos;
    datos.abrirSQLite(carpeta.ruta(QStringLiteral("velmoran.db")));
    md = &datos;
    TformMenuPrincipal ventana;
    ventana.FormCreate();
    const QTimer& temporizador = ventana.temporizador();
    EXPECT_FALSE(temporizador.isActive()) << "a new user's settings leave the box off";

    const struct {
        bool marcada;
        const char* minutos;
        bool activo;
        int intervalo;
    } pasos[] = {
        {true, "15", true, 15 * 60000},
        {true, "0", false, 0},
        {true, "2", true, 2 * 60000},
        {false, "2", false, 0},
        {true, "", false, 0}, // an empty interval is 0
        {true, "5", true, 5 * 60000},
    };
    for (const auto& p : pasos) {
        // The handler runs inside trigger, within the same loop iteration, so capturing p by
        // reference stays valid.
        dialogos.manejadores.push_back([&](QDialog& d) {
            auto& f = dynamic_cast<TformConfiguracion&>(d);
            EXPECT_FALSE(f.opComprobarEjecutar->toolTip().isEmpty());
            f.opComprobarEjecutar->setChecked(p.marcada);
            f.txtMinutos->setText(QString::fromUtf8(p.minutos));
            f.bAceptar->click();
            return f.result();
        });
        hijo<QAction>(ventana, "actConfiguracion")->trigger();
        EXPECT_EQ(temporizador.isActive(), p.activo) << p.minutos;
        // A stopped timer's interval is not checked.
        if (p.activo) {
            EXPECT_EQ(temporizador.interval(), p.intervalo) << p.minutos;
        }
    }

    // A notice stops it; closing the notice starts it with the interval set, not a leftover one.
    ventana.mostrarAviso(1);
    EXPECT_FALSE(temporizador.isActive());
    QPointer<TformAviso> aviso = TformAviso::abierto();
    ASSERT_TRUE(aviso);
    // Closing the notice restarts the timer at 300000 ms, the five minutes from the last accepted
    // step.
    aviso->close();
    EXPECT_TRUE(temporizador.isActive());
    EXPECT_EQ(temporizador.interval(), 5 * 60000);
    md = nullptr;
}

// Changes made through accessibility actions, with no click or typing, are saved on acceptance
// like any other.
TEST_F(Configuracion, LoCambiadoPorAccesibilidadSeGuardaComoLoDemas)
{
    TformConfiguracion f;
    // A screen reader's "toggle" on a box, and its text set on an edit: no click, no typing.
    QAccessibleInterface* casilla = QAccessible::queryAccessibleInterface(f.opHistoricoSpam);
    // Without an action interface there would be no toggle to perform below.
    ASSERT_TRUE(casilla && casilla->actionInterface());
    // The box starts unchecked, since it is not in the default list, so toggling it makes the
    // stored value "1".
    casilla->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QAccessibleInterface* edicion = QAccessible::queryAccessibleInterface(f.txtProxyServidor);
    ASSERT_TRUE(edicion);
    edicion->setText(QAccessible::Value, QStringLiteral("proxy.local"));

    f.bAceptar->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(valorIni(Seccion::historico, "Guardar - Spam"), QStringLiteral("1"));
    EXPECT_EQ(valorIni(Seccion::proxy, "Proxy Servidor"), QStringLiteral("proxy.local"));
}

} // namespace
