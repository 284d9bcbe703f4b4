/*
 * Edits the mail accounts of tCuentas: address, label, POP3 server, user, password and two flags,
 * with the server drop-down filled from the server table. Three extra buttons work on the values
 * on screen rather than the saved record: a connection test, moving the password to the desktop
 * keychain, and an OAuth sign-in, so all three can be used before the account is saved. Bindings
 * are made before componer, and FormCreate fills the server list afterwards and refreshes again.
 */
#include "ui/registros/TformCuentas.h"

#include "config/MantenimientoRegistros.h"
#include "config/PruebaCuenta.h"
#include "ui/comun/EsperaServidor.h"
#include "db/ConjuntoDatos.h"
#include "db/ConjuntosDatos.h"
#include "check/ContrasenaLlavero.h"
#include "core/Dialogos.h"
#include "core/Llavero.h"
#include "ui/comun/EjecutorDialogos.h"
#include "ui/registros/TformOAuth.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TformCuentas::TformCuentas(ConjuntoDatos& tCuentas, QWidget* parent)
    : DialogoRegistro(tCuentas, false, parent)
{
    setObjectName(QStringLiteral("formCuentas"));
    setWindowTitle(QStringLiteral("Cuentas de email a comprobar"));
    const auto edit = [this](const char* nombre) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(nombre));
        return e;
    };
    txtEmail = edit("txtEmail");
    DBEdit2 = edit("DBEdit2");
    txtServidor = new QComboBox(this);
    txtServidor->setObjectName(QStringLiteral("txtServidor"));
    // The server may be typed freely; NoInsert keeps a typed name out of the list.
    txtServidor->setEditable(true);
    txtServidor->setInsertPolicy(QComboBox::NoInsert);
    DBEdit4 = edit("DBEdit4");
    DBEdit5 = edit("DBEdit5");
    DBEdit5->setEchoMode(QLineEdit::Password);
    DBEdit5->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    DBCheckBox2 = new QCheckBox(QStringLiteral("Activa"), this);
    DBCheckBox2->setObjectName(QStringLiteral("DBCheckBox2"));
    DBCheckBox1 = new QCheckBox(QStringLiteral("Predeterminada"), this);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));

    enlace_->texto(txtEmail, QStringLiteral("EMAIL"));
    enlace_->texto(DBEdit2, QStringLiteral("IDENTIFICATIVO"));
    // Bound as an editable list, so both typing and picking a server write POP3.
    enlace_->lista(txtServidor, QStringLiteral("POP3"));
    enlace_->texto(DBEdit4, QStringLiteral("USUARIO"));
    enlace_->texto(DBEdit5, QStringLiteral("CONTRASENA"));
    enlace_->marca(DBCheckBox2, QStringLiteral("ACTIVA"));
    enlace_->marca(DBCheckBox1, QStringLiteral("PREDETERMINADA"));

    bProbar = new QPushButton(QStringLiteral("&Probar"), this);
    bProbar->setObjectName(QStringLiteral("bProbar"));
    bProbar->setAutoDefault(false);
    bProbar->setToolTip(QStringLiteral("Conecta con el servidor, el usuario y la contraseña de la pantalla, sin leer ni "
                                       "eliminar ningún mensaje"));
    connect(bProbar, &QPushButton::clicked, this, &TformCuentas::bProbarClick);
    bLlavero = new QPushButton(QStringLiteral("Guardar en el &llavero"), this);
    bLlavero->setObjectName(QStringLiteral("bLlavero"));
    bLlavero->setAutoDefault(false);
    bLlavero->setToolTip(QStringLiteral("Guarda la contraseña en el llavero del escritorio de este equipo y la quita de la "
                                        "base de datos (otros equipos ya no la verán)"));
    connect(bLlavero, &QPushButton::clicked, this, &TformCuentas::bLlaveroClick);
    bOAuth = new QPushButton(QStringLiteral("Iniciar sesión (OAuth 2.0)"), this);
    bOAuth->setObjectName(QStringLiteral("bOAuth"));
    bOAuth->setAutoDefault(false);
    bOAuth->setToolTip(QStringLiteral("Para proveedores que no aceptan la contraseña: la cuenta entra con un token que se "
                                      "obtiene iniciando sesión en el navegador"));
    connect(bOAuth, &QPushButton::clicked, this, &TformCuentas::bOAuthClick);

    // The container takes no Tab, so the Tab chain descends into it: the two flags, then keychain,
    // OAuth and Probar, all counted as fields.
    auto* marcas = new QWidget(this);
    auto* capaMarcas = new QHBoxLayout(marcas);
    capaMarcas->setContentsMargins(0, 0, 0, 0);
    capaMarcas->addWidget(DBCheckBox2);
    capaMarcas->addSpacing(16);
    capaMarcas->addWidget(DBCheckBox1);
    capaMarcas->addStretch(1);
    capaMarcas->addWidget(bLlavero);
    capaMarcas->addWidget(bOAuth);
    capaMarcas->addWidget(bProbar);
    componer({{QStringLiteral("&Email"), txtEmail}, {QStringLiteral("Identificativo"), DBEdit2},
                 {QStringLiteral("Servidor POP3"), txtServidor}, {QStringLiteral("Usuario"), DBEdit4},
                 {QStringLiteral("Contraseña"), DBEdit5}, {QString(), marcas}},
        nullptr, QStringLiteral("&Desactivar todas"), QStringLiteral("&Activar todas"),
        BotonesMasivos::desactivarCuentas(), BotonesMasivos::activarCuentas());
    resize(460, 300);
    // componer already ran a refresh with an empty list; FormCreate adds the servers and refreshes
    // again.
    FormCreate();
}

void TformCuentas::FormCreate()
{
    conErrorEnCaja([this] {
        ConjuntoDatos& servidores = conjuntosDatos().tcServidores;
        servidores.cerrar();
        servidores.abrir();
        // The column index is looked up once and used to read each row.
        const int nombre = servidores.indiceCampo(QStringLiteral("NOMBRE"));
        // On an empty editable combo the first addItem changes the shown text; the blocker keeps
        // that quiet, and the refresh below puts back the record's server.
        const QSignalBlocker b(txtServidor);
        for (int i = 0; i < servidores.numFilas(); ++i)
            txtServidor->addItem(servidores.valor(i, nombre).toString());
        // The names are copied into the drop-down, so the server table is closed as soon as they
        // are read.
        servidores.cerrar();
    });
    enlace_->mostrar();
}

void TformCuentas::bProbarClick()
{
    conErrorEnCaja([this] {
        // The waiting notice lasts only for the test: it goes when the lambda ends, also on a
        // throw.
        EsperaServidor espera(this, QStringLiteral("Probando la cuenta en el servidor..."));
        // Uses what is on screen, so an unsaved change to server, user or password is what gets
        // tested.
        probarCuentaYMostrar(txtServidor->currentText(), DBEdit4->text(), DBEdit5->text(), espera.atencion());
    });
}

void TformCuentas::bOAuthClick()
{
    // Blanks alone count as empty; no password is needed here, since the account signs in with a
    // token.
    if (txtServidor->currentText().trimmed().isEmpty() || DBEdit4->text().trimmed().isEmpty()) {
        dialogos().aviso(QStringLiteral("Escriba el servidor POP3 y el usuario de la cuenta antes de iniciar sesión"));
        return;
    }
    // Passes the server and user as typed, without trimming.
    TformOAuth dialogo(txtServidor->currentText(), DBEdit4->text(), this);
    ejecutarDialogo(dialogo);
}

void TformCuentas::bLlaveroClick()
{
    // The password is checked untrimmed, so a password made only of spaces is accepted.
    if (txtServidor->currentText().trimmed().isEmpty() || DBEdit4->text().trimmed().isEmpty() || DBEdit5->text().isEmpty()) {
        dialogos().aviso(QStringLiteral("Escriba el servidor POP3, el usuario y la contraseña de la cuenta antes de guardarla en el llavero"));
        return;
    }
    try {
        // Only the server is trimmed; user and password go to the keychain exactly as typed.
        guardarContrasenaLlavero(txtServidor->currentText().trimmed(), DBEdit4->text(), DBEdit5->text());
    } catch (const ErrorSinLlavero& e) {
        dialogos().aviso(e.mensaje() + QStringLiteral(": la contraseña se queda en la base de datos"));
        return;
    } catch (const std::exception& e) {
        dialogos().error(mensajeError(e));
        return;
    }
    // The column is emptied as if typed; saving the record takes it out of the database.
    DBEdit5->clear();
    Q_EMIT DBEdit5->textEdited(QString());
    // Saving the record is still needed: until then the database keeps the old password.
    dialogos().informacion(QStringLiteral("Contraseña guardada en el llavero de este equipo; guarde la cuenta para quitarla de la base de datos"));
}
