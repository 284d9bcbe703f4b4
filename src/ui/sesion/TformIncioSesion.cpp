/*
 * Builds the login dialog, fills it from the remembered login, and hands the outcome to the
 * connection layer. The constructor creates the edits, checkbox and buttons, lays them out, then
 * calls FormCreate to load the remembered record before putting the focus on the user field.
 * Accept passes user, password and the checkbox state to aceptarInicioSesion. Cancel and Escape
 * call cancelarInicioSesion before rejecting, while the window's close button only rejects.
 */
#include "ui/sesion/TformIncioSesion.h"

#include "db/ConexionBD.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Each edit is parented to the dialog, so Qt deletes it with the dialog; the object name lets
// other code find it by name.
QLineEdit* edicion(QWidget* padre, const char* nombre)
{
    auto* e = new QLineEdit(padre);
    e->setObjectName(QString::fromLatin1(nombre));
    return e;
}
}

TformIncioSesion::TformIncioSesion(QWidget* parent)
    : QDialog(parent)
    , txtUsuario(edicion(this, "txtUsuario"))
    , txtContrasena(edicion(this, "txtContrasena"))
    , txtBD(edicion(this, "txtBD"))
    , txtTipoBD(edicion(this, "txtTipoBD"))
    , opRecordar(new QCheckBox(QStringLiteral("Recordar siempre"), this))
    , bAceptar(new QPushButton(QStringLiteral("&Aceptar"), this))
    , bCancelar(new QPushButton(QStringLiteral("&Cancelar"), this))
{
    setObjectName(QStringLiteral("formIncioSesion"));
    setWindowTitle(QStringLiteral("Inicio de sesión"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    txtContrasena->setEchoMode(QLineEdit::Password);
    // The database and type fields are shown for reference only; the user cannot edit them here.
    txtBD->setEnabled(false);
    txtTipoBD->setEnabled(false);
    opRecordar->setObjectName(QStringLiteral("opRecordar"));
    bAceptar->setObjectName(QStringLiteral("bAceptar"));
    bCancelar->setObjectName(QStringLiteral("bCancelar"));
    bAceptar->setDefault(true);

    auto* formulario = new QFormLayout;
    formulario->addRow(QStringLiteral("Usuario"), txtUsuario);
    formulario->addRow(QStringLiteral("Contraseña"), txtContrasena);
    formulario->addRow(QStringLiteral("Base de datos"), txtBD);
    formulario->addRow(QStringLiteral("Tipo"), txtTipoBD);
    formulario->addRow(QString(), opRecordar);
    auto* botones = new QDialogButtonBox(this);
    botones->addButton(bAceptar, QDialogButtonBox::AcceptRole);
    botones->addButton(bCancelar, QDialogButtonBox::RejectRole);
    auto* principal = new QVBoxLayout(this);
    principal->addLayout(formulario);
    principal->addWidget(botones);
    // With a fixed size constraint the dialog takes its layout's size hint and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Escape and the cancel button both go through bCancelarClick; the window's
    // close button rejects without touching the record.
    connect(bAceptar, &QPushButton::clicked, this, &TformIncioSesion::bAceptarClick);
    connect(bCancelar, &QPushButton::clicked, this, &TformIncioSesion::bCancelarClick);

    // Must run after the widgets above exist, since it writes into the edits and the checkbox.
    FormCreate();
    txtUsuario->setFocus();
}

void TformIncioSesion::FormCreate()
{
    const InicioSesionRecordado r = leerInicioSesionRecordado();
    opRecordar->setChecked(r.recordar);
    // With remembering off, the edits stay empty even though a record was read; the checkbox still
    // shows the stored choice.
    if (r.recordar) {
        txtUsuario->setText(r.usuario);
        txtContrasena->setText(r.contrasena);
    }
}

void TformIncioSesion::bAceptarClick()
{
    aceptarInicioSesion(txtUsuario->text(), txtContrasena->text(), opRecordar->isChecked());
    accept();
}

void TformIncioSesion::bCancelarClick()
{
    cancelarInicioSesion();
    reject();
}

// Escape with any modifier held is not caught here and goes to QDialog's own handling.
void TformIncioSesion::keyPressEvent(QKeyEvent* e)
{
    // Escape is the cancel button, with its placeholder values.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        bCancelarClick();
        return;
    }
    QDialog::keyPressEvent(e);
}
