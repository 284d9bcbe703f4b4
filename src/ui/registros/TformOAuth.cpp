/*
 * Shows and edits the OAuth 2.0 set-up of one mail account, known by the trimmed server and user
 * it is built with, and lets the user sign in or go back to the password. The constructor fills
 * the fields from any stored set-up read with leerCuentaOAuth. Choosing a provider in cbProveedor
 * copies that provider's endpoints and scopes into the fields. bIniciarSesionClick checks the
 * required fields, builds a CuentaOAuth through cuenta(), opens the browser and waits under a
 * progress dialog. bUsarContrasenaClick forgets the stored sign-in after a question. Each of them
 * closes the dialog only when the work inside conErrorEnCaja reached its end.
 */
#include "ui/registros/TformOAuth.h"

#include "check/InicioSesionOAuth.h"
#include "core/Configuracion.h"
#include "core/Dialogos.h"
#include "ui/registros/EnlaceDatos.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

// Server and user are trimmed once here, so the stored set-up is looked up, shown and saved under
// the same values.
TformOAuth::TformOAuth(const QString& servidor, const QString& usuario, QWidget* parent)
    : QDialog(parent)
    , servidor_(servidor.trimmed())
    , usuario_(usuario.trimmed())
{
    setObjectName(QStringLiteral("formOAuth"));
    setWindowTitle(QStringLiteral("Iniciar sesión (OAuth 2.0)"));
    // Every OAuth field is at least 360 pixels wide, so long endpoint addresses stay readable.
    const auto edit = [this](const char* nombre) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(nombre));
        e->setMinimumWidth(360);
        return e;
    };
    cbProveedor = new QComboBox(this);
    cbProveedor->setObjectName(QStringLiteral("cbProveedor"));
    // "Otro" takes index 0, so combo item i stands for proveedoresOAuth() entry i - 1; the
    // constructor's loop and cbProveedorChange both depend on this offset.
    cbProveedor->addItem(QStringLiteral("Otro"));
    for (const ProveedorOAuth& p : proveedoresOAuth())
        cbProveedor->addItem(p.nombre);
    txtUrlAutorizacion = edit("txtUrlAutorizacion");
    txtUrlToken = edit("txtUrlToken");
    txtCliente = edit("txtCliente");
    txtAmbitos = edit("txtAmbitos");
    // The one value no preset can bring: each user registers an application of their own.
    txtCliente->setPlaceholderText(QStringLiteral("El que le da el proveedor al registrar una aplicación de escritorio"));
    txtCliente->setToolTip(QStringLiteral(
        "Se obtiene en la consola de desarrolladores del proveedor, registrando una aplicación de tipo escritorio "
        "(\"aplicación instalada\") con su cuenta; cópielo aquí."));

    bIniciarSesion = new QPushButton(QStringLiteral("&Iniciar sesión"), this);
    bIniciarSesion->setObjectName(QStringLiteral("bIniciarSesion"));
    bUsarContrasena = new QPushButton(QStringLiteral("&Usar la contraseña"), this);
    bUsarContrasena->setObjectName(QStringLiteral("bUsarContrasena"));
    bUsarContrasena->setToolTip(QStringLiteral("La cuenta deja de usar OAuth 2.0 y vuelve a entrar con su contraseña"));
    // Only rejected is wired to the dialog, so the AcceptRole and ResetRole buttons close it only
    // through accept() in their own slots.
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    botones->addButton(bIniciarSesion, QDialogButtonBox::AcceptRole);
    botones->addButton(bUsarContrasena, QDialogButtonBox::ResetRole);
    connect(bIniciarSesion, &QPushButton::clicked, this, &TformOAuth::bIniciarSesionClick);
    connect(bUsarContrasena, &QPushButton::clicked, this, &TformOAuth::bUsarContrasenaClick);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // activated fires only on a choice by the user, not on setCurrentIndex, so showing the stored
    // provider in the constructor does not overwrite the stored endpoints and scopes.
    connect(cbProveedor, &QComboBox::activated, this, &TformOAuth::cbProveedorChange);

    auto* formulario = new QFormLayout;
    formulario->addRow(QStringLiteral("Cuenta"), new QLabel(QStringLiteral("%1 en %2").arg(usuario_, servidor_), this));
    formulario->addRow(QStringLiteral("Proveedor"), cbProveedor);
    formulario->addRow(QStringLiteral("Dirección de autorización"), txtUrlAutorizacion);
    formulario->addRow(QStringLiteral("Dirección de tokens"), txtUrlToken);
    formulario->addRow(QStringLiteral("Identificador de cliente"), txtCliente);
    formulario->addRow(QStringLiteral("Ámbitos"), txtAmbitos);
    auto* capa = new QVBoxLayout(this);
    capa->addLayout(formulario);
    auto* nota = new QLabel(QStringLiteral("El navegador abre la página del proveedor; los tokens se guardan en el llavero "
                                           "del escritorio de este equipo, nunca en la base de datos."),
        this);
    nota->setWordWrap(true);
    capa->addWidget(nota);
    capa->addWidget(botones);

    // A stored set-up fills all four fields; without one, the fields stay blank.
    conErrorEnCaja([this] {
        if (const std::optional<CuentaOAuth> c = leerCuentaOAuth(servidor_, usuario_)) {
            txtUrlAutorizacion->setText(c->urlAutorizacion);
            txtUrlToken->setText(c->urlToken);
            txtCliente->setText(c->cliente);
            txtAmbitos->setText(c->ambitos);
            // The provider is recognised by its token address alone; if several entries match, the
            // last one wins, and if none matches the combo stays on "Otro".
            for (int i = 1; i < cbProveedor->count(); ++i)
                if (proveedoresOAuth().value(i - 1).urlToken == c->urlToken)
                    cbProveedor->setCurrentIndex(i);
        } else {
            // With nothing stored there is no sign-in to forget.
            bUsarContrasena->setEnabled(false);
        }
    });
}

void TformOAuth::cbProveedorChange()
{
    // "Otro" gives -1 and leaves the fields as the user typed them; the client id is never
    // touched, since no preset carries one.
    const int i = cbProveedor->currentIndex() - 1;
    if (i < 0 || i >= proveedoresOAuth().size())
        return;
    const ProveedorOAuth p = proveedoresOAuth().at(i);
    txtUrlAutorizacion->setText(p.urlAutorizacion);
    txtUrlToken->setText(p.urlToken);
    txtAmbitos->setText(p.ambitos);
}

CuentaOAuth TformOAuth::cuenta() const
{
    // Addresses and client id are trimmed; the scopes are simplified, so "  mail   offline "
    // becomes "mail offline". The last member is left default-constructed.
    return {servidor_, usuario_, txtUrlAutorizacion->text().trimmed(), txtUrlToken->text().trimmed(),
        txtCliente->text().trimmed(), txtAmbitos->text().simplified(), {}};
}

void TformOAuth::bIniciarSesionClick()
{
    // Said by name, with where the missing value comes from.
    QStringList faltan;
    QLineEdit* primero = nullptr;
    // The fields are checked in screen order, so primero is the first empty one from the top.
    for (const auto& [campo, nombre] : {std::pair{txtUrlAutorizacion, QStringLiteral("la dirección de autorización")},
             std::pair{txtUrlToken, QStringLiteral("la dirección de tokens")},
             std::pair{txtCliente, QStringLiteral("el identificador de cliente")}})
        if (campo->text().trimmed().isEmpty()) {
            faltan << nombre;
            if (!primero)
                primero = campo;
        }
    if (primero) {
        // One missing value gives "Falta X."; two give "Falta X y Y."; three give "Falta X, Y y
        // Z." Only the last pair is joined with " y ".
        QString texto = QStringLiteral("Falta %1.").arg(faltan.size() == 1 ? faltan.first()
                                                                            : faltan.mid(0, faltan.size() - 1).join(QStringLiteral(", "))
                                                                + QStringLiteral(" y ") + faltan.last());
        // Each hint is added only when its own kind of value is missing, so the message may carry
        // none, one or both.
        if (txtCliente->text().trimmed().isEmpty())
            texto += QStringLiteral("\nEl identificador de cliente lo da el proveedor: registre una aplicación de escritorio en "
                                    "su consola de desarrolladores y copie aquí el identificador que le asigne.");
        if (txtUrlAutorizacion->text().trimmed().isEmpty() || txtUrlToken->text().trimmed().isEmpty())
            texto += QStringLiteral("\nLas direcciones las rellena la elección de un proveedor de la lista, o las indica la "
                                    "documentación del suyo.");
        primero->setFocus();
        dialogos().aviso(texto);
        return;
    }
    bool hecho = false;
    conErrorEnCaja([&] {
        // The sign-in works on the values on screen, not on what is stored.
        InicioSesionOAuth inicio(cuenta());
        // The token service is trusted as the mail server is.
        if (!configuracion.certificadosConfianza.isEmpty())
            inicio.establecerCertificadosConfianza(QSslCertificate::fromPath(configuracion.certificadosConfianza, QSsl::Pem));
        // When the browser cannot be opened, the error carries the address so the user can open it
        // by hand.
        if (!QDesktopServices::openUrl(inicio.direccion()))
            throw ErrorConexion(QStringLiteral("No se puede abrir el navegador; abra esta dirección a mano: %1")
                    .arg(inicio.direccion().toString()));
        // A range of 0 to 0 makes the progress dialog a busy indicator with no percentage, and a
        // minimum duration of 0 shows it at once.
        QProgressDialog espera(QStringLiteral("Inicie sesión en la página del proveedor que se ha abierto en el navegador..."),
            QStringLiteral("Cancelar"), 0, 0, this);
        espera.setObjectName(QStringLiteral("esperaNavegador"));
        // Window-modal blocks only this dialog and its parents while the browser is in use.
        espera.setWindowModality(Qt::WindowModal);
        espera.setMinimumDuration(0);
        espera.show();
        try {
            // The callback keeps the event loop turning, so the progress dialog repaints and its
            // Cancel button works; once Cancel is pressed it returns false.
            inicio.esperar([&] {
                QApplication::processEvents();
                return !espera.wasCanceled();
            });
        } catch (const ErrorCancelado&) {
            return;
        }
        hecho = true;
    });
    if (!hecho)
        return;
    // Success is reported and the dialog closes accepted, which is how the caller learns the
    // sign-in was made.
    dialogos().informacion(
        QStringLiteral("Sesión iniciada: %1 entrará en %2 con OAuth 2.0 desde este equipo").arg(usuario_, servidor_));
    accept();
}

void TformOAuth::bUsarContrasenaClick()
{
    // Nothing is removed unless the user confirms.
    if (!dialogos().pregunta(QStringLiteral("¿Olvidar el inicio de sesión de %1 en %2? La cuenta volverá a entrar con su "
                                            "contraseña, y para usar OAuth 2.0 de nuevo habrá que iniciar sesión otra vez.")
                                 .arg(usuario_, servidor_)))
        return;
    bool hecho = false;
    conErrorEnCaja([&] {
        // hecho is set only after the removal returns, so a failed removal keeps the dialog open.
        quitarCuentaOAuth(servidor_, usuario_);
        hecho = true;
    });
    if (hecho)
        accept();
}
