#pragma once
// @short The main window: grid of current messages, actions, menus, tool bar, status bar and tray.

#include "check/CicloComprobacion.h"
#include "check/InterfazComprobacion.h"
#include "check/SesionCorreo.h"
#include "ui/comun/InterfazMenuPrincipal.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <vector>

class DataGrid;
class QAction;
class QLabel;
class QPushButton;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QTimer;
class QToolBar;
class TTrayIcon;

class TformMenuPrincipal : public QMainWindow, public InterfazComprobacion, public InterfazMenuPrincipal {
    Q_OBJECT
public:
    explicit TformMenuPrincipal(QWidget* parent = nullptr);
    ~TformMenuPrincipal() override;

    // InterfazComprobacion
    void establecerTextoPanel(int panel, const QString& texto) override;
    QString textoPanel(int panel) const override;
    void repintarBarraEstado() override;
    void establecerInfoEMail(const QString& texto) override;
    void mostrarProgreso(bool visible) override;
    void establecerRangoProgreso(int minimo, int maximo) override;
    void establecerPosicionProgreso(int posicion) override;
    void procesarMensajes() override;
    bool comprobacionCanceladaSolicitada() const override { return comprobacionCancelada; }
    void establecerComprobacionCancelada(bool cancelada) override { comprobacionCancelada = cancelada; }
    void habilitarAccion(const QString& nombre, bool habilitada) override;
    void limpiarRemitentes() override;
    void agregarRemitente(const QString& remitente) override;
    QStringList remitentes() const override;
    void repintarVentana() override;
    int etiqueta() const override { return Tag; }
    void establecerEtiqueta(int valor) override { Tag = valor; }
    void recargarRecibidos() override;
    void agregarRecibido(const QVariantMap& fila) override;
    void detenerTemporizador() override;
    void iniciarTemporizador() override;
    void restaurarVentana() override;
    void mostrarAviso(int numeroEmails) override;
    void cuentaTerminada(const ResultadoCuenta& resultado) override;
    // The accounts the last check could not read, with the reason of each.
    QList<ResultadoCuenta> cuentasNoLeidas() const;
    // A click on the info line: a box with each account the last check could not read and why.
    void mostrarMotivosCuentas();
    // New mail while the program sits in the tray: a desktop notification, and the count on
    // the icon's tip until the window is shown again.
    bool anunciaNuevos() const override { return true; }
    void avisarMensajesNuevos(const QList<MensajeNuevo>& nuevos) override;
    int nuevosSinVer() const { return nuevosSinVer_; }
    void reproducirSonidoAviso() override;
    void ocuparCursor() override;
    void liberarCursor() override;
    void cursorNormal() override;

    // The width rule of the first status panel.
    void FormResize();
    // The width the rule gives the first panel (the layout may shrink it in a narrow window).
    int anchoPanelEstado() const;
    // Loads the settings, arms the timer and hides in the tray when so set; called once after construction.
    void FormCreate();
    // False once the start-up has hidden the program in the tray.
    bool mostrarAlIniciar() const { return mostrarAlIniciar_; }

    // Size, place and grid columns as the user left them (settings file); false the first time.
    bool restaurarGeometria();
    void guardarGeometria();

    // Hide in the notification area and come back from it.
    void ocultarAplicacion();
    void MostrarAplicacion();

    // Every action of the program, in the order of the action list.
    QList<QAction*> acciones() const;
    QAction* accion(const QString& nombre) const;

    // Shows or hides the first-start hint over the grid by whether an active account exists.
    void actualizarAvisoSinCuentas() override;
    // Arms the automatic check by the settings as they are now (stops it for an interval of 0
    // or the box off); called at start-up and when the configuration changes them.
    void aplicarProgramacion() override;
    // The automatic check's timer, for the tests of its arming.
    const QTimer& temporizador() const { return *Temporizador; }

    // How the window's POP3 session makes its sockets (a plain TCP or TLS socket unless set):
    // the seam through which another transport, or a test's scripted server, is reached.
    void establecerFabricaSocket(ClientePOP3::FabricaSocket fabrica) { IdPOP31.establecerFabricaSocket(std::move(fabrica)); }

    // Initial width of the first status panel, kept when neither database flag is set.
    static constexpr int anchoInicialPanel = 50;

Q_SIGNALS:
    // Closing the main window ends the program.
    void ventanaCerrada();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // InterfazMenuPrincipal: the families reach the window only through it.
    QWidget* ventana() override { return this; }
    InterfazComprobacion& comprobacion() override { return *this; }
    DataGrid& rejillaRecibidos() override { return *tablaEmailRecibidos; }

    QMenuBar* MainMenu1;
    QToolBar* ToolBar1;
    DataGrid* tablaEmailRecibidos;
    // Over the empty grid while no account is active: what the program does and where to start.
    QWidget* avisoSinCuentas;
    QPushButton* bAnadirCuenta;
    QLabel* lInfoEMail;
    QProgressBar* bp;
    QStatusBar* be;
    QLabel* panelEstado;
    QLabel* panelBD;
    QMenu* PopupMenu1;
    QPlainTextEdit* mTemp;
    QStringList remitentes_;
    // The one POP3 session, shared in turn by the check, the viewer and the grid actions.
    SesionCorreo sesionCorreo;
    ClientePOP3& IdPOP31 = sesionCorreo.IdPOP31;
    MensajeCorreo& IdMessage1 = sesionCorreo.IdMessage1;
    QTimer* Temporizador;
    TTrayIcon* TrayIcon1;
    QMenu* pMenu;
    QAction* mnuMostrarAplicacion;
    bool comprobacionCancelada = false;
    // 10 while the new-mail notice is open, 0 otherwise.
    int Tag = 0;

    QAction* actComprobarEMail;
    QAction* actCancelarComprobacion;
    QAction* actClasificarSpam;
    QAction* actClasificarSpamInt;
    QAction* actConfiarEmail;
    QAction* actNoEsSpam;
    QAction* actEliminarEMail;
    QAction* actPapelera;
    QAction* actCalificarEmailManual;
    QAction* actVisualizarEMail;
    QAction* actVisualizarHistorico;
    QAction* actVisualizarHistoricoEmail;
    QAction* actVisualizarLog;
    QAction* actVisualizarHistoricoLog;
    QAction* actVisualizarCuentas;
    QAction* actVisualizarServidoresPOP;
    QAction* actVisualizarConfianza;
    QAction* actVisualizarAsuntoConfianza;
    QAction* actVisualizarCriteriosSpam;
    QAction* actVisualizarAplicacionReglas;
    QAction* actVisualizarAplicacionRHistorico;
    QAction* actNumRegApl;
    QAction* actEmailHistorico;
    QAction* actEliminarEmailActuales;
    QAction* actLogHistorico;
    QAction* actEliminarLog;
    QAction* actPasarAplicacionReglasHistorico;
    QAction* actEliminarAplicarReglasActuales;
    QAction* actPasarCriteriosSpam;
    QAction* actCuentasEmail;
    QAction* actCuentasConfianza;
    QAction* actServidoresPOP;
    QAction* actCriteriosSpamEditar;
    QAction* actConfiguracion;
    QAction* actOcultarFiltros;
    QAction* actOcultarAgrupacion;
    QAction* actOcultarMostrarSumario;
    QAction* actAcercaDe;
    QAction* actMinimizar;
    QAction* actSalir;

    struct DefinicionAccion;
    static const std::vector<DefinicionAccion>& definicionesAcciones();
    void crearAcciones();
    void crearMenus();
    void crearBarraHerramientas();
    void crearRejilla();
    void crearBandeja();

    void actComprobarEMailExecute();
    void comprobar(bool pedidaPorUsuario);
    void actSalirExecute();
    void actCancelarComprobacionExecute();
    void actAcercaDeExecute();
    void actOcultarFiltrosExecute();
    void actOcultarAgrupacionExecute();
    void actOcultarMostrarSumarioExecute();
    void TemporizadorTimer();
    void TrayIcon1DblClick();
    void mostrarPista(const QString& pista);
    void ajustarPanelBD();
    void actualizarSubmenus();
    void mostrarCuentasNoLeidas();

    // A repaint forced inside a blocking step shows progress; a few a second are enough
    // to follow it, and drawing more took a large share of a check. Forced repaints
    // closer than this are left to a timer instead.
    static constexpr int intervaloRepintado = 200;
    void repintarLimitado(QWidget* w, QElapsedTimer& ultimo, QTimer* pendiente);

    bool mostrarAlIniciar_ = true;
    // The last status text logic set, shown again when a hint goes; the whole database text.
    QString textoEstado_;
    QString textoBD_;
    // While a check runs, its status and info texts reach their labels once an interval:
    // laying out a text for every message costs more than the message.
    QString textoInfo_;
    QTimer* textosPendientes_;
    void aplicarTextos();
    QList<ResultadoCuenta> cuentasNoLeidas_;
    QString resumenNoLeidas_;
    int nuevosSinVer_ = 0;
    // The tray icon's tip: new mail not seen yet and accounts that could not be read.
    void actualizarPistaBandeja();
    QElapsedTimer ultimoRepintadoVentana_;
    QElapsedTimer ultimoRepintadoBarra_;
    QTimer* repintadoVentanaPendiente_;
    QTimer* repintadoBarraPendiente_;
    // The grid draws every visible cell again for each row a check appends; it is drawn
    // at most once an interval, its updates held back in between.
    QElapsedTimer ultimoPintadoRejilla_;
    QTimer* pintadoRejillaPendiente_;
    void soltarRejilla();
    CicloComprobacion ciclo_{*this, sesionCorreo};
    // A timer check that falls due while a dialog is open waits for it to close (a dialog
    // could change what the check uses in the middle of it), then runs once.
    QTimer* comprobacionPendiente_;
    void intentarComprobacionPendiente();
    // Closing or quitting while a check runs: the check is cancelled first, then this happens.
    enum class AlTerminar { Nada, Cerrar, Salir } alTerminar_ = AlTerminar::Nada;
};
