/*
 * Declares the configuration dialog, which is both a QDialog and a VentanaConfiguracion, so
 * callers can reach it through that interface to point at a field or to close it. Its controls are
 * public pointers grouped by tab page, and the private crearPagina helpers build one page each
 * with casilla and edicion. valores reads every control into a ValoresConfiguracion and
 * mostrarValores writes one back into them. datosConexion gathers the MySQL connection fields as a
 * DatosConexionScript for the database tools. controlDe maps an Ajuste to its editing control, and
 * mostrarPaginaDe brings forward the pages that hold a control.
 */
#pragma once
// @short The configuration dialog: every setting of the settings file, and the database set-up tools.

#include "config/EdicionConfiguracion.h"
#include "config/HerramientasBD.h"

#include <QDialog>

// The header stores only pointers to these widget types, so forward declarations are enough and
// their full headers are not pulled in here.
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

// VentanaConfiguracion is the interface this dialog implements; senalarCampo and cerrar are its
// overrides.
class TformConfiguracion : public QDialog, public VentanaConfiguracion {
    Q_OBJECT
public:
    // explicit stops a QWidget pointer from converting to a dialog by accident; with no parent the
    // dialog is a top-level window.
    explicit TformConfiguracion(QWidget* parent = nullptr);

    // What the controls hold, and putting values into them.
    ValoresConfiguracion valores() const;
    // mostrarValores is the inverse of valores, so a ValoresConfiguracion can be shown and read
    // back through the same controls.
    void mostrarValores(const ValoresConfiguracion& v);
    DatosConexionScript datosConexion() const;

    // Handlers.
    void FormCreate();
    void bAceptarClick();
    void bCancelarClick();
    void opComprobarSpamClick();
    void opServidorAutenticacionClick();
    void opBDMySQLPedirUsuarioClick();
    void opBDMySQLClick();
    void bProbarConexionMySQLClick();
    void bSeleccionarScriptMySQLClick();
    void bMySQLCrearTablasClick();
    void bCertificadosConfianzaClick();
    void bCopiaBDLocalClick();

    // VentanaConfiguracion
    void senalarCampo(CampoConfiguracion campo) override;
    // cerrar is the VentanaConfiguracion way of closing the dialog, alongside the QDialog accept
    // and reject paths.
    void cerrar() override;

    // tab is the top tab widget; tabBD, tabHistorico, tabSpam, tabOpcionesGenerales,
    // tabProgramacion and tabProxy are its pages.
    QTabWidget* tab = nullptr;
    QPushButton* bCancelar = nullptr;
    QPushButton* bAceptar = nullptr;

    // Base de datos
    QWidget* tabBD = nullptr;
    QGroupBox* gbTipoBD = nullptr;
    QRadioButton* opBDLocal = nullptr;
    QRadioButton* opBDMySQL = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QGroupBox* gbConexion = nullptr;
    QLineEdit* txtBDMySQLServidor = nullptr;
    QLineEdit* txtBDMySQLNombreBD = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* txtBDMySQLUsuario = nullptr;
    QLabel* lContra1 = nullptr;
    QLineEdit* txtBDMySQLContrasena = nullptr;
    QLabel* lContra2 = nullptr;
    QLineEdit* txtBDMySQLContrasena2 = nullptr;
    // This checkbox has its own handler, opBDMySQLPedirUsuarioClick, as does opBDMySQL with
    // opBDMySQLClick.
    QCheckBox* opBDMySQLPedirUsuario = nullptr;
    QComboBox* txtMySQLProtocolo = nullptr;
    QLineEdit* txtMySQLPuerto = nullptr;
    QPushButton* bProbarConexionMySQL = nullptr;
    QGroupBox* gbCrearTablas = nullptr;
    QLineEdit* txtMySQLFicheroScript = nullptr;
    QPushButton* bSeleccionarScriptMySQL = nullptr;
    QPushButton* bMySQLCrearTablas = nullptr;
    QPushButton* bCopiaBDLocal = nullptr;

    // Histórico de emails
    QWidget* tabHistorico = nullptr;
    QCheckBox* opHistoricoNoSpam = nullptr;
    QCheckBox* opHistoricoSpam = nullptr;
    QCheckBox* opHistoricoConfianza = nullptr;

    // Spam
    QWidget* tabSpam = nullptr;
    // PageControl1 is a second tab widget nested inside the Spam page, holding the
    // tabSpamGenerales and tabSpamOtras sub-pages.
    QTabWidget* PageControl1 = nullptr;
    QWidget* tabSpamGenerales = nullptr;
    QWidget* tabSpamOtras = nullptr;
    QCheckBox* opComprobarSpam = nullptr;
    QCheckBox* opSpamAutoAsunto = nullptr;
    QCheckBox* opSpamAutoDesde = nullptr;
    QCheckBox* opSpamAutoIP = nullptr;
    QCheckBox* opSpamAutoAdjunto = nullptr;
    QCheckBox* opSpamAutoDesdeNombre = nullptr;
    QCheckBox* opSpamAutoActivar = nullptr;
    QCheckBox* opEliminarSpam = nullptr;
    QLabel* lAvisoAntispam = nullptr;
    QCheckBox* opPapeleraGuardarCopia = nullptr;
    // Numeric settings such as this day count are edited as text in a QLineEdit, not in a spin
    // box.
    QLineEdit* txtPapeleraDias = nullptr;
    QCheckBox* opSpamEmailConfianzaQuitar = nullptr;
    QCheckBox* opSpamDesdeNombreConfianzaNoPermitir = nullptr;
    QCheckBox* opSpamIPConfianzaNoPermitir = nullptr;
    QCheckBox* opSpamConfianzaIP = nullptr;
    QCheckBox* opSpamConfianzaAsunto = nullptr;
    QCheckBox* opSpamConfianzaNombre = nullptr;
    QCheckBox* opSpamConfianzaEmail = nullptr;
    QLineEdit* txtSpamNumCaracteres = nullptr;
    QCheckBox* opSpamAsuntoRemitBlanco = nullptr;
    // Sub-page "Puntuación" of the learned score.
    QCheckBox* opPuntuacionActiva = nullptr;
    // The score thresholds and minimum counts are also plain line edits, so their values arrive as
    // text.
    QLineEdit* txtPuntuacionDudoso = nullptr;
    QLineEdit* txtPuntuacionSpam = nullptr;
    QCheckBox* opPuntuacionEliminar = nullptr;
    QLineEdit* txtPuntuacionMinimoSpam = nullptr;
    QLineEdit* txtPuntuacionMinimoCorrectos = nullptr;

    // Opciones generales
    QWidget* tabOpcionesGenerales = nullptr;
    QCheckBox* opDescargarAdjuntos = nullptr;
    QCheckBox* opDescargarContenido = nullptr;
    QCheckBox* opExigirTLS = nullptr;
    QLineEdit* txtCertificadosConfianza = nullptr;
    QPushButton* bCertificadosConfianza = nullptr;
    QCheckBox* opVisualizarEmailMostrarAdjuntos = nullptr;
    QCheckBox* opVisualizarEmailDescargarAdjuntos = nullptr;
    QLineEdit* txtVisualizarEmailUbicacionAdjuntos = nullptr;
    QCheckBox* opGuardarLogErroresImportante = nullptr;
    QCheckBox* opGuardarLogErroresNoImportante = nullptr;
    QCheckBox* opGuardarLogInfoImportante = nullptr;
    QCheckBox* opGuardarLogInfoNoImportante = nullptr;

    // Programación
    QWidget* tabProgramacion = nullptr;
    QLineEdit* txtMinutos = nullptr;
    QCheckBox* opEjecutarSonido = nullptr;
    QCheckBox* opVisualizar = nullptr;
    QCheckBox* opComprobarEjecutar = nullptr;
    QCheckBox* opMinimizada = nullptr;

    // Proxy
    QWidget* tabProxy = nullptr;
    QLineEdit* txtProxyServidor = nullptr;
    QLineEdit* txtPuerto = nullptr;
    // opServidorAutenticacion has the handler opServidorAutenticacionClick; the labels lUsu and
    // lContra sit beside the proxy user and password edits.
    QCheckBox* opServidorAutenticacion = nullptr;
    QLabel* lUsu = nullptr;
    QLineEdit* txtNombreUsuarioS = nullptr;
    QLabel* lContra = nullptr;
    QLineEdit* txtContrasenaS = nullptr;

private:
    // Each crearPagina helper returns the widget for one tab page.
    QWidget* crearPaginaBD();
    QWidget* crearPaginaHistorico();
    QWidget* crearPaginaSpam();
    QWidget* crearPaginaOpcionesGenerales();
    QWidget* crearPaginaProgramacion();
    QWidget* crearPaginaProxy();
    // casilla and edicion take the control's object name as a const char*; casilla also takes the
    // visible text of the checkbox.
    QCheckBox* casilla(const char* nombre, const QString& texto);
    QLineEdit* edicion(const char* nombre);
    // Shows the pages that hold a control.
    void mostrarPaginaDe(QWidget* control);
    // The control that edits a setting.
    QWidget* controlDe(const Ajuste& a) const;
};
