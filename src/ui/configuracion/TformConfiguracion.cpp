/*
 * Builds the six settings pages in code, then fills and reads them through the settings table
 * ajustes(). Each table entry names a control by its objectName and points at a field of
 * ValoresConfiguracion; controlDe finds the control by that name, so every name the table uses
 * must be set on a control here. The constructor builds the pages, connects the handlers, fixes
 * the size, hides the dependent controls and only then loads the stored values, so the loaded
 * ticks run the show and hide handlers. Aceptar hands the values and the dialog to
 * aceptarConfiguracion, which can use senalarCampo and cerrar. The server buttons work on
 * datosConexion, the connection fields as they stand.
 */
#include "ui/configuracion/TformConfiguracion.h"

#include "core/Dialogos.h"
#include "core/Errores.h"
#include "core/Rutas.h"
#include "db/Tmd.h"
#include "ui/comun/EjecutorDialogos.h"
#include "ui/comun/SelectorFicheros.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// Explanatory texts are maroon.
QLabel* nota(QWidget* padre, const QString& texto)
{
    auto* l = new QLabel(texto, padre);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(128, 0, 0));
    l->setPalette(p);
    // Wrapping makes a long note follow the width of its group instead of widening the fixed-size
    // dialog.
    l->setWordWrap(true);
    return l;
}

QGroupBox* grupo(QWidget* padre, const QString& titulo, const char* nombre)
{
    auto* g = new QGroupBox(titulo, padre);
    // Groups get object names the same way as controls, so findChild can reach them by name.
    g->setObjectName(QString::fromLatin1(nombre));
    return g;
}

QWidget* pagina(const char* nombre)
{
    // Created without a parent; addTab makes the tab widget its owner.
    auto* p = new QWidget;
    p->setObjectName(QString::fromLatin1(nombre));
    return p;
}

// A short edit for a number.
void ancho(QLineEdit* e, int caracteres)
{
    // The width is the width of a "0" times the number of characters plus 16 pixels; with a "0" 8
    // pixels wide, 6 characters give 64 pixels.
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * caracteres + 16);
}

// The value of a setting in its control, by the control's kind.
void ponerMarca(QWidget* w, bool valor)
{
    auto* boton = qobject_cast<QAbstractButton*>(w);
    // A table entry that points a true/false field at anything but a button throws at once.
    if (!boton)
        throw std::logic_error("settings table: " + w->objectName().toStdString() + " is no check box");
    // An exclusive radio button is unchecked by checking another of its group.
    if (!valor && boton->autoExclusive() && boton->isChecked() && boton->parentWidget()) {
        // setChecked(false) cannot clear a checked auto-exclusive radio button, so the first other
        // radio button with the same parent is checked instead; clearing opBDLocal checks
        // opBDMySQL. Without such a sibling, the code falls through to setChecked.
        for (auto* otro : boton->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
            if (otro != boton) {
                otro->setChecked(true);
                return;
            }
        }
    }
    boton->setChecked(valor);
}

bool marcaDe(const QWidget* w)
{
    const auto* boton = qobject_cast<const QAbstractButton*>(w);
    if (!boton)
        throw std::logic_error("settings table: " + w->objectName().toStdString() + " is no check box");
    return boton->isChecked();
}

void ponerTexto(QWidget* w, const QString& texto)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(texto);
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentText(texto);
    else if (auto* n = qobject_cast<QSpinBox*>(w))
        n->setValue(texto.toInt());
    else
        throw std::logic_error("settings table: " + w->objectName().toStdString() + " holds no text");
}

QString textoDe(const QWidget* w)
{
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (const auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    if (const auto* n = qobject_cast<const QSpinBox*>(w))
        return QString::number(n->value());
    // Like the setters, a table entry naming a control without text throws instead of reading
    // nothing.
    throw std::logic_error("settings table: " + w->objectName().toStdString() + " holds no text");
}

} // namespace

TformConfiguracion::TformConfiguracion(QWidget* parent)
    : QDialog(parent)
{
    // This name is the one by which the settings file keeps the window's size, if that is restored
    // elsewhere.
    setObjectName(QStringLiteral("formConfiguracion"));
    setWindowTitle(QStringLiteral("Configuración"));
    // The help button is removed and the frame is asked for a fixed size.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::MSWindowsFixedSizeDialogHint);

    tab = new QTabWidget(this);
    tab->setObjectName(QStringLiteral("tab"));
    tab->addTab(crearPaginaBD(), QStringLiteral("Base de datos"));
    tab->addTab(crearPaginaHistorico(), QStringLiteral("Histórico de emails"));
    tab->addTab(crearPaginaSpam(), QStringLiteral("Spam"));
    tab->addTab(crearPaginaOpcionesGenerales(), QStringLiteral("Opciones generales"));
    tab->addTab(crearPaginaProgramacion(), QStringLiteral("Programación"));
    tab->addTab(crearPaginaProxy(), QStringLiteral("Proxy"));
    // The database page opens first.
    tab->setCurrentWidget(tabBD);

    bCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    bCancelar->setObjectName(QStringLiteral("bCancelar"));
    // No button takes Enter as a default button, so Enter in an edit accepts and cancels nothing.
    bCancelar->setAutoDefault(false);
    bAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    bAceptar->setObjectName(QStringLiteral("bAceptar"));
    bAceptar->setAutoDefault(false);
    auto* botones = new QHBoxLayout;
    botones->addWidget(bCancelar);
    botones->addStretch(1);
    // Cancelar on the left and Aceptar on the right, with the stretch between them.
    botones->addWidget(bAceptar);

    auto* principal = new QVBoxLayout(this);
    principal->addWidget(tab);
    principal->addLayout(botones);

    // The handlers are connected before FormCreate, so the values it loads trigger the same show,
    // hide and enable rules as clicks do.
    connect(bAceptar, &QPushButton::clicked, this, &TformConfiguracion::bAceptarClick);
    connect(bCancelar, &QPushButton::clicked, this, &TformConfiguracion::bCancelarClick);
    connect(opComprobarSpam, &QCheckBox::toggled, this, &TformConfiguracion::opComprobarSpamClick);
    connect(opServidorAutenticacion, &QCheckBox::toggled, this, &TformConfiguracion::opServidorAutenticacionClick);
    connect(opBDMySQLPedirUsuario, &QCheckBox::toggled, this, &TformConfiguracion::opBDMySQLPedirUsuarioClick);
    // toggled fires both when opBDMySQL gets checked and when checking opBDLocal clears it, so the
    // handler runs for either choice.
    connect(opBDMySQL, &QRadioButton::toggled, this, &TformConfiguracion::opBDMySQLClick);
    connect(bProbarConexionMySQL, &QPushButton::clicked, this, &TformConfiguracion::bProbarConexionMySQLClick);
    connect(bSeleccionarScriptMySQL, &QPushButton::clicked, this, &TformConfiguracion::bSeleccionarScriptMySQLClick);
    connect(bMySQLCrearTablas, &QPushButton::clicked, this, &TformConfiguracion::bMySQLCrearTablasClick);
    connect(bCertificadosConfianza, &QPushButton::clicked, this, &TformConfiguracion::bCertificadosConfianzaClick);
    connect(bCopiaBDLocal, &QPushButton::clicked, this, &TformConfiguracion::bCopiaBDLocalClick);

    // The size is taken with every control shown, so the rules below never move the window.
    setFixedSize(sizeHint());
    // Built hidden; the loading shows them when its values say so.
    opEliminarSpam->hide();
    // The proxy login row starts hidden; a loaded tick of opServidorAutenticacion shows it through
    // its handler.
    for (QWidget* w : {static_cast<QWidget*>(lUsu), static_cast<QWidget*>(lContra),
             static_cast<QWidget*>(txtNombreUsuarioS), static_cast<QWidget*>(txtContrasenaS)})
        w->hide();
    // No toggle has happened yet with opBDLocal checked, so the handler is run once by hand to set
    // the enables for the local choice.
    opBDMySQLClick();

    // Last step of construction, after the size is fixed and the handlers are connected.
    FormCreate();
}

QCheckBox* TformConfiguracion::casilla(const char* nombre, const QString& texto)
{
    // Created without a parent; the layout it goes into gives it its owner.
    auto* c = new QCheckBox(texto);
    c->setObjectName(QString::fromLatin1(nombre));
    return c;
}

QLineEdit* TformConfiguracion::edicion(const char* nombre)
{
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(nombre));
    return e;
}

QWidget* TformConfiguracion::crearPaginaBD()
{
    // Kept in a member, because the constructor makes this page the current one.
    tabBD = pagina("tabBD");

    gbTipoBD = grupo(tabBD, QStringLiteral("Base de datos en uso "), "gbTipoBD");
    opBDLocal = new QRadioButton(QStringLiteral("Local (un fichero junto al programa)"), gbTipoBD);
    opBDLocal->setObjectName(QStringLiteral("opBDLocal"));
    opBDMySQL = new QRadioButton(QStringLiteral("Servidor compartido (MySQL, MariaDB u Oracle)"), gbTipoBD);
    opBDMySQL->setObjectName(QStringLiteral("opBDMySQL"));
    // Local is the starting choice until the loaded values say otherwise.
    opBDLocal->setChecked(true);
    auto* tipo = new QHBoxLayout(gbTipoBD);
    tipo->addWidget(opBDLocal);
    tipo->addWidget(opBDMySQL);
    tipo->addStretch(1);
    bCopiaBDLocal = new QPushButton(QStringLiteral("Copia de &seguridad..."), gbTipoBD);
    bCopiaBDLocal->setObjectName(QStringLiteral("bCopiaBDLocal"));
    bCopiaBDLocal->setToolTip(QStringLiteral("Guarda una copia de la base de datos local, también mientras se comprueba el correo"));
    bCopiaBDLocal->setAutoDefault(false);
    // The copy button sits in the same row as the database choice; opBDMySQLClick enables it.
    tipo->addWidget(bCopiaBDLocal);

    Memo1 = new QPlainTextEdit(tabBD);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral(
        "La base de datos local no necesita ningún servidor: los datos se guardan en un fichero junto al programa.\n"
        "Para poder utilizar MySQL deberá disponer de un servidor con MySQL Server (o MariaDB) instalado, al que se "
        "conectarán los equipos. MySQL Server se puede obtener de forma gratuita.\n"
        "Los equipos que se conecten al servidor sólo necesitarán la librería cliente de MariaDB correspondiente a "
        "la versión especificada en \"Protocolo\" (libmariadb).\n"
        "\n"
        "Para poder utilizar Oracle deberá disponer de un servidor con Oracle Server instalado.\n"
        "Los equipos que se conecten al servidor sólo necesitarán Oracle Client instalado."));
    // Six whole lines; the rest scrolls.
    Memo1->ensurePolished();
    // Six line spacings, plus the frame and the document margin on both sides, plus 2 pixels: with
    // a 17-pixel line, a frame of 1 and a margin of 4, the height is 102 + 10 + 2 = 114 pixels.
    // ensurePolished runs first so that the font and frame are those the style applies.
    Memo1->setFixedHeight(Memo1->fontMetrics().lineSpacing() * 6 +
        2 * (Memo1->frameWidth() + qRound(Memo1->document()->documentMargin())) + 2);

    gbConexion = grupo(tabBD, QStringLiteral("Datos de conexión "), "gbConexion");
    txtBDMySQLServidor = edicion("txtBDMySQLServidor");
    txtBDMySQLNombreBD = edicion("txtBDMySQLNombreBD");
    txtBDMySQLUsuario = edicion("txtBDMySQLUsuario");
    txtBDMySQLContrasena = edicion("txtBDMySQLContrasena");
    // Both password fields hide what is typed.
    txtBDMySQLContrasena->setEchoMode(QLineEdit::Password);
    txtBDMySQLContrasena2 = edicion("txtBDMySQLContrasena2");
    txtBDMySQLContrasena2->setEchoMode(QLineEdit::Password);
    opBDMySQLPedirUsuario = casilla("opBDMySQLPedirUsuario", QStringLiteral("Pedir usuario al iniciar"));
    txtMySQLProtocolo = new QComboBox;
    txtMySQLProtocolo->setObjectName(QStringLiteral("txtMySQLProtocolo"));
    // Editable, so a protocol that is not among the items can be typed; the value is kept as text.
    txtMySQLProtocolo->setEditable(true);
    txtMySQLProtocolo->addItems({QStringLiteral("mysql-4.1"), QStringLiteral("mysql-4.0"), QStringLiteral("mysql-3.23"),
        QStringLiteral("mysql-3.20"), QStringLiteral("oracle-9i"), QStringLiteral("oracle")});
    txtMySQLPuerto = edicion("txtMySQLPuerto");
    ancho(txtMySQLPuerto, 6);
    bProbarConexionMySQL = new QPushButton(QStringLiteral("&Probar conexión"));
    bProbarConexionMySQL->setObjectName(QStringLiteral("bProbarConexionMySQL"));
    bProbarConexionMySQL->setAutoDefault(false);
    Label10 = new QLabel(QStringLiteral("Usuario"));
    Label10->setObjectName(QStringLiteral("Label10"));
    lContra1 = new QLabel(QStringLiteral("Contraseña"));
    lContra1->setObjectName(QStringLiteral("lContra1"));
    lContra2 = new QLabel(QStringLiteral("Repitir contraseña"));
    lContra2->setObjectName(QStringLiteral("lContra2"));

    // Labels and fields in columns 0 and 1, a 12-pixel gap in column 2, and the login fields in
    // columns 3 and 4.
    auto* conexion = new QGridLayout(gbConexion);
    conexion->addWidget(new QLabel(QStringLiteral("Servidor")), 0, 0);
    conexion->addWidget(txtBDMySQLServidor, 0, 1);
    conexion->addWidget(new QLabel(QStringLiteral("Base de Datos")), 1, 0);
    conexion->addWidget(txtBDMySQLNombreBD, 1, 1);
    conexion->addWidget(new QLabel(QStringLiteral("Protocolo")), 2, 0);
    conexion->addWidget(txtMySQLProtocolo, 2, 1);
    conexion->addWidget(new QLabel(QStringLiteral("Puerto")), 3, 0);
    conexion->addWidget(txtMySQLPuerto, 3, 1, Qt::AlignLeft);
    conexion->setColumnMinimumWidth(2, 12);
    // The ask-at-start box spans both login columns, above the fields it hides.
    conexion->addWidget(opBDMySQLPedirUsuario, 0, 3, 1, 2);
    conexion->addWidget(Label10, 1, 3);
    conexion->addWidget(txtBDMySQLUsuario, 1, 4);
    conexion->addWidget(lContra1, 2, 3);
    conexion->addWidget(txtBDMySQLContrasena, 2, 4);
    conexion->addWidget(lContra2, 3, 3);
    conexion->addWidget(txtBDMySQLContrasena2, 3, 4);
    conexion->addWidget(bProbarConexionMySQL, 4, 4, Qt::AlignRight);
    // The two field columns share the spare width.
    conexion->setColumnStretch(1, 1);
    conexion->setColumnStretch(4, 1);

    gbCrearTablas = grupo(tabBD, QStringLiteral("Crear tablas "), "gbCrearTablas");
    txtMySQLFicheroScript = edicion("txtMySQLFicheroScript");
    bSeleccionarScriptMySQL = new QPushButton(QStringLiteral("..."));
    bSeleccionarScriptMySQL->setObjectName(QStringLiteral("bSeleccionarScriptMySQL"));
    bSeleccionarScriptMySQL->setAutoDefault(false);
    bSeleccionarScriptMySQL->setFixedWidth(bSeleccionarScriptMySQL->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    bMySQLCrearTablas = new QPushButton(QStringLiteral("&Ejecutar"));
    bMySQLCrearTablas->setObjectName(QStringLiteral("bMySQLCrearTablas"));
    bMySQLCrearTablas->setAutoDefault(false);
    // Both buttons get the same tooltip.
    for (QPushButton* b : {bSeleccionarScriptMySQL, bMySQLCrearTablas})
        b->setToolTip(QStringLiteral("Crea las tablas de la aplicación en MySQL"));
    auto* crear = new QGridLayout(gbCrearTablas);
    crear->addWidget(new QLabel(QStringLiteral("Fichero script")), 0, 0);
    crear->addWidget(txtMySQLFicheroScript, 0, 1);
    crear->addWidget(bSeleccionarScriptMySQL, 0, 2);
    crear->addWidget(bMySQLCrearTablas, 0, 3);
    // The note takes the whole second row, under the file field and both buttons.
    crear->addWidget(nota(gbCrearTablas,
                         QStringLiteral("Esta opción creará las tablas necesarias para la aplicación. Previamente deberá "
                                        "configurar los parámetros de conexión y deberá crear en MySQL Server la Base de "
                                        "Datos (catálogo). Necesitará conectarse con un usuario con privilegios "
                                        "suficientes para ello")),
        1, 0, 1, 4);
    crear->setColumnStretch(1, 1);

    auto* l = new QVBoxLayout(tabBD);
    l->addWidget(gbTipoBD);
    l->addWidget(Memo1);
    l->addWidget(gbConexion);
    l->addWidget(gbCrearTablas);
    l->addStretch(1);
    return tabBD;
}

QWidget* TformConfiguracion::crearPaginaHistorico()
{
    tabHistorico = pagina("tabHistorico");
    auto* g = grupo(tabHistorico, QStringLiteral("Guardar histórico de emails recibidos "), "gbHistorico");
    // Three separate ticks, one for each kind of classification that is kept.
    opHistoricoNoSpam = casilla("opHistoricoNoSpam", QStringLiteral("Guardar los emails calificados como No Spam"));
    opHistoricoSpam = casilla("opHistoricoSpam", QStringLiteral("Guardar los emails calificados como Spam"));
    opHistoricoConfianza =
        casilla("opHistoricoConfianza", QStringLiteral("Guardar los emails calificados como de Confianza"));
    auto* lg = new QVBoxLayout(g);
    for (QWidget* w : {opHistoricoNoSpam, opHistoricoSpam, opHistoricoConfianza})
        lg->addWidget(w);
    auto* l = new QVBoxLayout(tabHistorico);
    l->addWidget(g);
    l->addStretch(1);
    return tabHistorico;
}

QWidget* TformConfiguracion::crearPaginaSpam()
{
    tabSpam = pagina("tabSpam");
    PageControl1 = new QTabWidget(tabSpam);
    // A second tab widget nested inside the Spam page; mostrarPaginaDe switches it as well as the
    // outer one.
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    tabSpamGenerales = pagina("tabSpamGenerales");
    auto* opciones = grupo(tabSpamGenerales, QStringLiteral("Opciones de Spam "), "gbOpcionesSpam");
    // Its handler shows or hides opEliminarSpam and four of the automatic-rule ticks;
    // opSpamAutoDesdeNombre and opSpamAutoActivar stay shown either way.
    opComprobarSpam = casilla("opComprobarSpam",
        QStringLiteral("Comprobar Spam (comprueba si un e-mail es Spam según las reglas introducidas)"));
    opSpamAutoAsunto =
        casilla("opSpamAutoAsunto", QStringLiteral("Si se califica como Spam añadir \"Asunto\" a las reglas de Spam"));
    opSpamAutoDesde = casilla(
        "opSpamAutoDesde", QStringLiteral("Si se califica como Spam añadir \"Desde (email)\" a las reglas de Spam"));
    opSpamAutoIP = casilla("opSpamAutoIP", QStringLiteral("Si se califica como Spam añadir \"IP\" a las reglas de Spam"));
    opSpamAutoAdjunto =
        casilla("opSpamAutoAdjunto", QStringLiteral("Si se califica como Spam añadir \"Adjunto\" a las reglas de Spam"));
    opSpamAutoDesdeNombre = casilla("opSpamAutoDesdeNombre",
        QStringLiteral("Si se califica como Spam añadir \"Desde (Nombre)\" a las reglas de Spam"));
    opSpamAutoActivar = casilla("opSpamAutoActivar", QStringLiteral("Si se califica como Spam activar regla"));
    auto* lo = new QVBoxLayout(opciones);
    for (QWidget* w : {opComprobarSpam, opSpamAutoAsunto, opSpamAutoDesde, opSpamAutoIP, opSpamAutoAdjunto,
             opSpamAutoDesdeNombre, opSpamAutoActivar})
        lo->addWidget(w);
    lo->addWidget(nota(opciones,
        QStringLiteral("Si marca esta opción y se agrega un nuevo criterio de Spam automáticamente, esta regla será "
                       "activada para su uso posterior. Si no la marca la regla se añadirá pero no tendrá validez "
                       "hasta que la marque manualmente como Activa.")));
    auto* antispam = grupo(tabSpamGenerales, QStringLiteral("Activar antispam "), "gbActivarAntispam");
    // This tick sits in a separate group but is shown or hidden with opComprobarSpam.
    opEliminarSpam = casilla("opEliminarSpam", QStringLiteral("Activar antispam"));
    auto* la = new QVBoxLayout(antispam);
    la->addWidget(opEliminarSpam);
    // A starting text only; mostrarValores and each change of the bin settings replace it.
    lAvisoAntispam = nota(antispam, avisoEliminarSpam(false, {}));
    lAvisoAntispam->setObjectName(QStringLiteral("lAvisoAntispam"));
    la->addWidget(lAvisoAntispam);
    auto* papelera = grupo(tabSpamGenerales, QStringLiteral("Papelera "), "gbPapelera");
    opPapeleraGuardarCopia = casilla("opPapeleraGuardarCopia",
        QStringLiteral("Guardar una copia de cada email en la carpeta \"Papelera\" antes de eliminarlo del servidor"));
    txtPapeleraDias = edicion("txtPapeleraDias");
    ancho(txtPapeleraDias, 4);
    auto* filaDias = new QHBoxLayout;
    filaDias->addWidget(new QLabel(QStringLiteral("Conservar las copias")));
    filaDias->addWidget(txtPapeleraDias);
    filaDias->addWidget(new QLabel(QStringLiteral("días (cero para conservarlas siempre)")));
    filaDias->addStretch(1);
    auto* capaPapelera = new QVBoxLayout(papelera);
    capaPapelera->addWidget(opPapeleraGuardarCopia);
    capaPapelera->addLayout(filaDias);
    // Runs on every change of the copy tick and on every keystroke in the day count: the warning
    // follows both, and the day count can be edited only while copies are kept.
    const auto actualizarAviso = [this] {
        lAvisoAntispam->setText(avisoEliminarSpam(opPapeleraGuardarCopia->isChecked(), txtPapeleraDias->text()));
        txtPapeleraDias->setEnabled(opPapeleraGuardarCopia->isChecked());
    };
    // With the dialog as context, the connections end when the dialog is destroyed.
    connect(opPapeleraGuardarCopia, &QCheckBox::toggled, this, actualizarAviso);
    connect(txtPapeleraDias, &QLineEdit::textChanged, this, actualizarAviso);
    auto* lg = new QVBoxLayout(tabSpamGenerales);
    lg->addWidget(opciones);
    lg->addWidget(antispam);
    lg->addWidget(papelera);
    lg->addStretch(1);

    tabSpamOtras = pagina("tabSpamOtras");
    auto* manual = grupo(tabSpamOtras, QStringLiteral("Calificación de email manual "), "gbCalificacionManual");
    opSpamEmailConfianzaQuitar = casilla("opSpamEmailConfianzaQuitar",
        QStringLiteral("Si se agrega un email al Spam quitar de Direcciones de Confianza (si existe)"));
    opSpamDesdeNombreConfianzaNoPermitir = casilla("opSpamDesdeNombreConfianzaNoPermitir",
        QStringLiteral("No permitir agregar \"Desde (Nombre)\" a Spam si pertenece a una Dirección de confianza"));
    opSpamIPConfianzaNoPermitir = casilla("opSpamIPConfianzaNoPermitir",
        QStringLiteral("No permitir agregar \"IP\" a Spam si pertenece a una Dirección de confianza"));
    auto* lm = new QVBoxLayout(manual);
    for (QWidget* w : {opSpamEmailConfianzaQuitar, opSpamDesdeNombreConfianzaNoPermitir, opSpamIPConfianzaNoPermitir})
        lm->addWidget(w);

    auto* confianza = grupo(tabSpamOtras, QStringLiteral("Email de confianza "), "gbEmailConfianza");
    opSpamConfianzaIP = casilla(
        "opSpamConfianzaIP", QStringLiteral("Si se agrega un email de confianza quitar IP de Spam (si existe)"));
    opSpamConfianzaAsunto = casilla(
        "opSpamConfianzaAsunto", QStringLiteral("Si se agrega un email de confianza quitar Asunto de Spam (si existe)"));
    opSpamConfianzaNombre = casilla(
        "opSpamConfianzaNombre", QStringLiteral("Si se agrega un email de confianza quitar Nombre de Spam (si existe)"));
    opSpamConfianzaEmail = casilla(
        "opSpamConfianzaEmail", QStringLiteral("Si se agrega un email de confianza quitar Email de Spam (si existe)"));
    auto* lc = new QVBoxLayout(confianza);
    for (QWidget* w : {opSpamConfianzaIP, opSpamConfianzaAsunto, opSpamConfianzaNombre, opSpamConfianzaEmail})
        lc->addWidget(w);

    auto* automatico = grupo(tabSpamOtras, QStringLiteral("Spam automático "), "gbSpamAutomatico");
    txtSpamNumCaracteres = edicion("txtSpamNumCaracteres");
    ancho(txtSpamNumCaracteres, 4);
    auto* fila = new QHBoxLayout;
    fila->addWidget(new QLabel(QStringLiteral("Si el email es Spam el asunto no se añadirá si no supera los")));
    fila->addWidget(txtSpamNumCaracteres);
    fila->addWidget(new QLabel(QStringLiteral("caracteres")));
    fila->addStretch(1);
    auto* lau = new QVBoxLayout(automatico);
    lau->addLayout(fila);
    lau->addWidget(nota(automatico, QStringLiteral("Introduzca cero para anular esta opción")));

    auto* blanco = grupo(tabSpamOtras, QStringLiteral("Asunto y remitente "), "gbAsuntoRemitente");
    opSpamAsuntoRemitBlanco = casilla("opSpamAsuntoRemitBlanco",
        QStringLiteral("Calificar como Spam si el asunto y el remitente están en blanco"));
    auto* lb = new QVBoxLayout(blanco);
    lb->addWidget(opSpamAsuntoRemitBlanco);

    auto* lo2 = new QVBoxLayout(tabSpamOtras);
    for (QWidget* w : {manual, confianza, automatico, blanco})
        lo2->addWidget(w);
    lo2->addStretch(1);

    // Held only in a local variable; like any control, it can still be found by its objectName.
    auto* tabSpamPuntuacion = new QWidget;
    tabSpamPuntuacion->setObjectName(QStringLiteral("tabSpamPuntuacion"));
    auto* puntuacion = grupo(tabSpamPuntuacion, QStringLiteral("Puntuación aprendida "), "gbPuntuacion");
    opPuntuacionActiva = casilla("opPuntuacionActiva",
        QStringLiteral("Calificar con la puntuación aprendida los emails que ninguna regla ha decidido"));
    // Creates the edit, stores it straight into the member passed by reference and returns the
    // row. The 230-pixel minimum on the label lines the edits up in one column.
    const auto numero = [&](QLineEdit*& e, const char* nombre, const QString& antes, const QString& despues) {
        e = edicion(nombre);
        ancho(e, 5);
        auto* f = new QHBoxLayout;
        auto* l = new QLabel(antes);
        l->setMinimumWidth(230);
        f->addWidget(l);
        f->addWidget(e);
        f->addWidget(new QLabel(despues));
        f->addStretch(1);
        return f;
    };
    auto* lp = new QVBoxLayout(puntuacion);
    lp->addWidget(opPuntuacionActiva);
    // Dudoso and Spam are percentages; the minimums below are counts of learned emails.
    lp->addLayout(numero(txtPuntuacionDudoso, "txtPuntuacionDudoso", QStringLiteral("Dudoso (no es Spam, se muestra) desde"), QStringLiteral("%")));
    lp->addLayout(numero(txtPuntuacionSpam, "txtPuntuacionSpam", QStringLiteral("Spam desde"), QStringLiteral("%")));
    opPuntuacionEliminar = casilla("opPuntuacionEliminar",
        QStringLiteral("Eliminar del servidor el Spam calificado solo por la puntuación (si \"Eliminar Spam\" está activo)"));
    lp->addWidget(opPuntuacionEliminar);
    lp->addWidget(nota(puntuacion,
        QStringLiteral("Sin esta opción, el Spam que solo la puntuación califica se marca y se muestra, pero se queda en el "
                       "servidor. Con ella se elimina solo cuando hay pruebas abrumadoras: muchas palabras de Spam y casi "
                       "ninguna de correo normal, no por llegar la puntuación al 100 %.")));
    lp->addLayout(numero(txtPuntuacionMinimoSpam, "txtPuntuacionMinimoSpam", QStringLiteral("No calificar hasta haber aprendido"),
        QStringLiteral("emails Spam")));
    lp->addLayout(numero(txtPuntuacionMinimoCorrectos, "txtPuntuacionMinimoCorrectos", QStringLiteral("y"),
        QStringLiteral("emails que no son Spam")));
    lp->addWidget(nota(puntuacion,
        QStringLiteral("La puntuación aprende de \"Es Spam\", \"No es Spam\", \"Confiar\" y de los emails de las "
                       "cuentas de confianza. También puede aprender de correo guardado: velmoran --aprender-spam CARPETA "
                       "y velmoran --aprender-correcto CARPETA.")));
    auto* lpu = new QVBoxLayout(tabSpamPuntuacion);
    lpu->addWidget(puntuacion);
    lpu->addStretch(1);

    PageControl1->addTab(tabSpamGenerales, QStringLiteral("Opciones generales"));
    PageControl1->addTab(tabSpamOtras, QStringLiteral("Otras opciones"));
    PageControl1->addTab(tabSpamPuntuacion, QStringLiteral("Puntuación"));
    // Inside the Spam page, "Otras opciones" is the sub-page shown first.
    PageControl1->setCurrentWidget(tabSpamOtras);
    auto* l = new QVBoxLayout(tabSpam);
    l->addWidget(PageControl1);
    return tabSpam;
}

QWidget* TformConfiguracion::crearPaginaOpcionesGenerales()
{
    tabOpcionesGenerales = pagina("tabOpcionesGenerales");
    auto* obtener = grupo(tabOpcionesGenerales, QStringLiteral("Obtener información de los emails "), "gbObtenerInformacion");
    opDescargarAdjuntos = casilla("opDescargarAdjuntos",
        QStringLiteral("Obtener información de ficheros adjuntos (si tiene una conexión lenta desmarque esta opción)"));
    opDescargarContenido = casilla("opDescargarContenido",
        QStringLiteral("Obtener contenido del email (si tiene una conexión lenta desmarque esta opción)"));
    // A tick for refusing to send the password without TLS.
    opExigirTLS = casilla("opExigirTLS",
        QStringLiteral("No enviar nunca la contraseña sin cifrar (exigir TLS al servidor POP3)"));
    txtCertificadosConfianza = edicion("txtCertificadosConfianza");
    txtCertificadosConfianza->setToolTip(QStringLiteral(
        "Fichero PEM con las autoridades en las que confiar además de las del sistema (por ejemplo, la de su propio "
        "servidor POP3)"));
    bCertificadosConfianza = new QPushButton(QStringLiteral("..."));
    bCertificadosConfianza->setObjectName(QStringLiteral("bCertificadosConfianza"));
    bCertificadosConfianza->setAutoDefault(false);
    bCertificadosConfianza->setFixedWidth(bCertificadosConfianza->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    auto* certificados = new QHBoxLayout;
    auto* lCertificados = new QLabel(QStringLiteral("Certificados de confianza"));
    lCertificados->setBuddy(txtCertificadosConfianza);
    certificados->addWidget(lCertificados);
    // A stretch factor of 1 gives the file field the spare width of the row.
    certificados->addWidget(txtCertificadosConfianza, 1);
    certificados->addWidget(bCertificadosConfianza);
    auto* lo = new QVBoxLayout(obtener);
    lo->addWidget(opDescargarAdjuntos);
    lo->addWidget(opDescargarContenido);
    lo->addWidget(opExigirTLS);
    lo->addLayout(certificados);

    auto* visualizar = grupo(tabOpcionesGenerales, QStringLiteral("Visualización de emails "), "gbVisualizacion");
    opVisualizarEmailMostrarAdjuntos = casilla("opVisualizarEmailMostrarAdjuntos",
        QStringLiteral("Al visualizar un email mostrar el nombre de los ficheros adjuntos"));
    opVisualizarEmailDescargarAdjuntos = casilla(
        "opVisualizarEmailDescargarAdjuntos", QStringLiteral("Al visualizar un email descargar los ficheros adjuntos"));
    txtVisualizarEmailUbicacionAdjuntos = edicion("txtVisualizarEmailUbicacionAdjuntos");
    auto* ubicacion = new QHBoxLayout;
    ubicacion->addWidget(new QLabel(QStringLiteral("Ubicación")));
    ubicacion->addWidget(txtVisualizarEmailUbicacionAdjuntos, 1);
    auto* lv = new QVBoxLayout(visualizar);
    lv->addWidget(opVisualizarEmailMostrarAdjuntos);
    lv->addWidget(opVisualizarEmailDescargarAdjuntos);
    lv->addLayout(ubicacion);

    auto* log = grupo(tabOpcionesGenerales, QStringLiteral("Guardar log (sucesos) "), "gbGuardarLog");
    opGuardarLogErroresImportante = casilla("opGuardarLogErroresImportante", QStringLiteral("Guardar todos los errores"));
    opGuardarLogErroresNoImportante =
        casilla("opGuardarLogErroresNoImportante", QStringLiteral("Guardar todos los errores"));
    opGuardarLogInfoImportante =
        casilla("opGuardarLogInfoImportante", QStringLiteral("Guardar información (importante)"));
    opGuardarLogInfoNoImportante =
        casilla("opGuardarLogInfoNoImportante", QStringLiteral("Guardar información (menos importante)"));
    // The four log ticks are independent of each other.
    auto* ll = new QVBoxLayout(log);
    for (QWidget* w : {opGuardarLogErroresImportante, opGuardarLogErroresNoImportante, opGuardarLogInfoImportante,
             opGuardarLogInfoNoImportante})
        ll->addWidget(w);

    auto* l = new QVBoxLayout(tabOpcionesGenerales);
    l->addWidget(obtener);
    l->addWidget(visualizar);
    l->addWidget(log);
    l->addStretch(1);
    return tabOpcionesGenerales;
}

QWidget* TformConfiguracion::crearPaginaProgramacion()
{
    tabProgramacion = pagina("tabProgramacion");
    auto* g = grupo(tabProgramacion, QStringLiteral("Ejecución automática del escaneador de emails "), "gbEjecucion");
    txtMinutos = edicion("txtMinutos");
    ancho(txtMinutos, 5);
    auto* fila = new QHBoxLayout;
    fila->addWidget(new QLabel(QStringLiteral("Comprobar cada:")));
    fila->addWidget(txtMinutos);
    fila->addWidget(new QLabel(QStringLiteral("minutos")));
    // Unlike the other notes, this one does not wrap, so it stays on the same line as the edit.
    auto* aviso = nota(g, QStringLiteral("<< Introduzca cero para desactivar comprobación automática"));
    aviso->setWordWrap(false);
    fila->addWidget(aviso);
    fila->addStretch(1);
    opEjecutarSonido = casilla("opEjecutarSonido", QStringLiteral("Ejecutar sonido si hay E-Mail"));
    opVisualizar = casilla("opVisualizar", QStringLiteral("Mostrar ventana con aviso si hay E-Mail"));
    opComprobarEjecutar = casilla("opComprobarEjecutar",
        QStringLiteral("Comprobar E-Mail automáticamente cada intervalo (la primera vez, pasados los minutos introducidos)"));
    // The tooltip explains how this tick and the minute count work together: with 0 minutes no
    // automatic check runs.
    opComprobarEjecutar->setToolTip(QStringLiteral(
        "Marcada, el programa comprueba el correo cada \"Comprobar cada\" minutos mientras está abierto, desde que "
        "acepta esta configuración y en cada inicio. Con 0 minutos, o desmarcada, no comprueba por sí solo."));
    opMinimizada = casilla(
        "opMinimizada", QStringLiteral("Ocultar aplicación en el área de notificación (junto al reloj del escritorio)"));
    auto* lg = new QVBoxLayout(g);
    lg->addLayout(fila);
    for (QWidget* w : {opEjecutarSonido, opVisualizar, opComprobarEjecutar, opMinimizada})
        lg->addWidget(w);
    auto* l = new QVBoxLayout(tabProgramacion);
    l->addWidget(g);
    l->addStretch(1);
    return tabProgramacion;
}

QWidget* TformConfiguracion::crearPaginaProxy()
{
    tabProxy = pagina("tabProxy");
    auto* g = grupo(tabProxy, QStringLiteral("Proxy "), "gbProxy");
    txtProxyServidor = edicion("txtProxyServidor");
    txtPuerto = edicion("txtPuerto");
    ancho(txtPuerto, 6);
    opServidorAutenticacion =
        casilla("opServidorAutenticacion", QStringLiteral("El proxy requiere autentificación"));
    lUsu = new QLabel(QStringLiteral("Usuario:"));
    lUsu->setObjectName(QStringLiteral("lUsu"));
    txtNombreUsuarioS = edicion("txtNombreUsuarioS");
    lContra = new QLabel(QStringLiteral("Contraseña:"));
    lContra->setObjectName(QStringLiteral("lContra"));
    txtContrasenaS = edicion("txtContrasenaS");
    // The proxy password hides what is typed.
    txtContrasenaS->setEchoMode(QLineEdit::Password);
    auto* lg = new QGridLayout(g);
    lg->addWidget(new QLabel(QStringLiteral("IP Servidor:")), 0, 0);
    lg->addWidget(txtProxyServidor, 0, 1);
    lg->addWidget(new QLabel(QStringLiteral("Puerto:")), 1, 0);
    lg->addWidget(txtPuerto, 1, 1, Qt::AlignLeft);
    lg->addWidget(opServidorAutenticacion, 2, 0, 1, 2);
    lg->addWidget(lUsu, 3, 0);
    lg->addWidget(txtNombreUsuarioS, 3, 1);
    lg->addWidget(lContra, 4, 0);
    lg->addWidget(txtContrasenaS, 4, 1);
    lg->setColumnStretch(1, 1);
    auto* l = new QVBoxLayout(tabProxy);
    l->addWidget(g);
    l->addStretch(1);
    return tabProxy;
}

void TformConfiguracion::FormCreate()
{
    // Reads the stored values and puts them into the controls through the settings table.
    mostrarValores(leerValoresConfiguracion());
}

QWidget* TformConfiguracion::controlDe(const Ajuste& a) const
{
    // findChild searches every level below the dialog, so a control on any page is found, provided
    // its objectName matches the table exactly.
    auto* w = findChild<QWidget*>(a.control);
    if (!w)
        throw std::logic_error("settings table: no control named " + a.control.toStdString());
    return w;
}

void TformConfiguracion::mostrarValores(const ValoresConfiguracion& v)
{
    for (const Ajuste& a : ajustes()) {
        // Entries without a control are settings this dialog does not show; valores() leaves their
        // fields as a default-built ValoresConfiguracion has them.
        if (a.control.isEmpty())
            continue;
        QWidget* w = controlDe(a);
        // a.dialogo holds a pointer to a member; if constexpr picks the setter for a true/false or
        // text field, and any other kind of member is passed over.
        std::visit([&](auto campo) {
            if constexpr (std::is_same_v<decltype(campo), bool ValoresConfiguracion::*>) {
                ponerMarca(w, v.*campo);
            } else if constexpr (std::is_same_v<decltype(campo), QString ValoresConfiguracion::*>) {
                ponerTexto(w, v.*campo);
            }
        }, a.dialogo);
    }
    // Not a setting: the repeated password starts as the stored one.
    txtBDMySQLContrasena2->setText(v.bdContrasena2);
    // Set directly as well, because the signals fire only on a change: with the copy tick loaded
    // as false, toggled never fires and the day field would keep its enabled state.
    lAvisoAntispam->setText(avisoEliminarSpam(v.papeleraGuardarCopia, v.papeleraDias));
    txtPapeleraDias->setEnabled(v.papeleraGuardarCopia);
}

ValoresConfiguracion TformConfiguracion::valores() const
{
    ValoresConfiguracion v;
    for (const Ajuste& a : ajustes()) {
        if (a.control.isEmpty())
            continue;
        const QWidget* w = controlDe(a);
        std::visit([&](auto campo) {
            if constexpr (std::is_same_v<decltype(campo), bool ValoresConfiguracion::*>) {
                v.*campo = marcaDe(w);
            } else if constexpr (std::is_same_v<decltype(campo), QString ValoresConfiguracion::*>) {
                // Entries marked recortado lose leading and trailing spaces; the others are kept
                // exactly as typed.
                v.*campo = a.recortado ? textoDe(w).trimmed() : textoDe(w);
            }
        }, a.dialogo);
    }
    // The repeated password has no table entry, so it is read directly.
    v.bdContrasena2 = txtBDMySQLContrasena2->text();
    return v;
}

DatosConexionScript TformConfiguracion::datosConexion() const
{
    // Taken from the controls as they stand, not from the stored settings, so a connection can be
    // tested and the tables created before anything is accepted.
    DatosConexionScript d;
    d.servidor = txtBDMySQLServidor->text();
    d.puerto = txtMySQLPuerto->text();
    d.protocolo = txtMySQLProtocolo->currentText();
    d.nombreBD = txtBDMySQLNombreBD->text();
    d.usuario = txtBDMySQLUsuario->text();
    d.contrasena = txtBDMySQLContrasena->text();
    d.pedirUsuario = opBDMySQLPedirUsuario->isChecked();
    return d;
}

void TformConfiguracion::bAceptarClick()
{
    // Nothing closes here: the dialog is handed over with the values, and it closes only when
    // cerrar() is called on it.
    aceptarConfiguracion(valores(), *this);
}

void TformConfiguracion::bCancelarClick()
{
    // Closes without writing anything.
    reject();
}

void TformConfiguracion::opComprobarSpamClick()
{
    const bool ver = opComprobarSpam->isChecked();
    // Only these five controls follow the tick.
    for (QWidget* w : {opEliminarSpam, opSpamAutoAsunto, opSpamAutoDesde, opSpamAutoIP, opSpamAutoAdjunto})
        w->setVisible(ver);
}

void TformConfiguracion::opServidorAutenticacionClick()
{
    const bool ver = opServidorAutenticacion->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lUsu), static_cast<QWidget*>(lContra),
             static_cast<QWidget*>(txtNombreUsuarioS), static_cast<QWidget*>(txtContrasenaS)})
        w->setVisible(ver);
}

void TformConfiguracion::opBDMySQLPedirUsuarioClick()
{
    // When the user is asked for at start, the stored user and both password fields are hidden
    // with their labels.
    const bool ver = !opBDMySQLPedirUsuario->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(txtBDMySQLUsuario), static_cast<QWidget*>(txtBDMySQLContrasena),
             static_cast<QWidget*>(txtBDMySQLContrasena2), static_cast<QWidget*>(lContra1),
             static_cast<QWidget*>(lContra2), static_cast<QWidget*>(Label10)})
        w->setVisible(ver);
}

void TformConfiguracion::opBDMySQLClick()
{
    // The connection data and the set-up tools are for the shared server only.
    const bool servidor = opBDMySQL->isChecked();
    gbConexion->setEnabled(servidor);
    gbCrearTablas->setEnabled(servidor);
    // The copy is of the local database the program has open.
    bCopiaBDLocal->setEnabled(!servidor && md && md->motor() == MotorBD::SQLite && md->conectado());
}

void TformConfiguracion::bCopiaBDLocalClick()
{
    QFileDialog dlCopiaBD(this, QStringLiteral("Guardar una copia de la base de datos"));
    dlCopiaBD.setObjectName(QStringLiteral("dlCopiaBD"));
    dlCopiaBD.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets ".db".
    dlCopiaBD.setDefaultSuffix(QStringLiteral("db"));
    dlCopiaBD.setNameFilters({QStringLiteral("Base de datos SQLite (*.db)"), QStringLiteral("Todos los archivos (*)")});
    // Starts in the home folder, with a proposed name that carries the current date in
    // year-month-day form.
    prepararSelector(dlCopiaBD, QDir::homePath(),
        QStringLiteral("velmoran-copia-%1.db").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    const QString elegido = elegirFichero(dlCopiaBD);
    // Empty when cancelled or refused, and then nothing is copied.
    if (!elegido.isEmpty())
        copiarBDLocal(elegido);
}

void TformConfiguracion::bProbarConexionMySQLClick()
{
    probarConexionBD(datosConexion());
}

void TformConfiguracion::bSeleccionarScriptMySQLClick()
{
    QString propuesto = nombreScriptPropio;
    try {
        // If preparing the program's own script fails, the user is warned, nombreScriptPropio
        // stays as the proposal and the chooser still opens.
        propuesto = prepararScriptPropio();
    } catch (const ErrorVelmoran& e) {
        dialogos().aviso(e.mensaje());
    }
    QFileDialog dlAbrir(this, QStringLiteral("Seleccione script SQL de MySQL"));
    dlAbrir.setObjectName(QStringLiteral("dlAbrir"));
    dlAbrir.setAcceptMode(QFileDialog::AcceptOpen);
    dlAbrir.setFileMode(QFileDialog::ExistingFile);
    dlAbrir.setDefaultSuffix(QStringLiteral("sql"));
    dlAbrir.setNameFilters({QStringLiteral("Script SQL (*.sql)"), QStringLiteral("Todos los archivos (*)")});
    // The chooser starts in the folder of the proposed script, with the script selected.
    prepararSelector(dlAbrir, QFileInfo(propuesto).absolutePath(), propuesto);
    const QString elegido = elegirFichero(dlAbrir);
    if (!elegido.isEmpty())
        txtMySQLFicheroScript->setText(elegido);
}

void TformConfiguracion::bMySQLCrearTablasClick()
{
    // The script path is passed on exactly as the field holds it.
    ejecutarScriptBD(datosConexion(), txtMySQLFicheroScript->text());
}

void TformConfiguracion::bCertificadosConfianzaClick()
{
    const QString actual = txtCertificadosConfianza->text().trimmed();
    QFileDialog dlCertificados(this, QStringLiteral("Seleccione el fichero de certificados de confianza"));
    dlCertificados.setObjectName(QStringLiteral("dlCertificados"));
    dlCertificados.setAcceptMode(QFileDialog::AcceptOpen);
    dlCertificados.setFileMode(QFileDialog::ExistingFile);
    dlCertificados.setNameFilters({QStringLiteral("Certificados PEM (*.pem *.crt *.cer)"), QStringLiteral("Todos los archivos (*)")});
    // With no file given yet, the chooser starts in the home folder and selects nothing.
    prepararSelector(dlCertificados, actual.isEmpty() ? QString() : QFileInfo(actual).absolutePath(), actual);
    const QString elegido = elegirFichero(dlCertificados);
    if (!elegido.isEmpty())
        txtCertificadosConfianza->setText(elegido);
}

void TformConfiguracion::mostrarPaginaDe(QWidget* control)
{
    // Each page sits in the stack inside its tab widget, so a widget whose grandparent is a tab
    // widget is one of its pages. Walking up from opPuntuacionActiva selects tabSpamPuntuacion in
    // PageControl1, then tabSpam in tab.
    for (QWidget* w = control; w && w != this; w = w->parentWidget()) {
        if (w->parentWidget() && w->parentWidget()->parentWidget() == PageControl1)
            PageControl1->setCurrentWidget(w);
        if (w->parentWidget() && w->parentWidget()->parentWidget() == tab)
            tab->setCurrentWidget(w);
    }
}

void TformConfiguracion::senalarCampo(CampoConfiguracion campo)
{
    for (const Ajuste& a : ajustes()) {
        // The first entry for the field is used; the page is switched before the focus is set, so
        // the focused control can be seen.
        if (a.campo == campo) {
            QWidget* w = controlDe(a);
            mostrarPaginaDe(w);
            w->setFocus();
            return;
        }
    }
    // A field with no entry in the table is a mismatch and throws.
    throw std::logic_error("settings table: no setting for a field to point at");
}

void TformConfiguracion::cerrar()
{
    // Closes with an accepted result; this is the only way the dialog closes accepted, since
    // bAceptarClick never closes it.
    accept();
}
