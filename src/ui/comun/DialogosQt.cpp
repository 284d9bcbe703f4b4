/*
 * Implements the dialogs seam with Qt message boxes, Qt's text prompt and the login window. Each
 * box takes its owner from ventana(), so it opens above the active window, the open modal one or
 * the visible main window. crearCaja and crearCajaGuardar build the boxes with fixed Spanish
 * button texts, and the public calls run them and map the pressed button to a result.
 * instalarDialogosQt installs one static instance for the whole run, and ejecutarDialogo sends
 * modal windows through whichever seam is installed, if that seam can run windows.
 */
#include "ui/comun/DialogosQt.h"

#include "core/Programa.h"
#include "ui/sesion/TformIncioSesion.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

namespace {
// The window a box belongs to, so that it stays on top of it: the active one, else the
// open modal one, else the program's main window (never a box without an owner, which
// the desktop may put behind the main window).
QWidget* ventana()
{
    // The window with keyboard focus comes first, so a box opened from inside a dialog stays above
    // that dialog.
    if (QWidget* activa = QApplication::activeWindow())
        return activa;
    // With no active window, for example while another program has the focus, an open modal window
    // is the next choice.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    // Else the first visible main window in Qt's list of top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QMainWindow*>(w))
            return w;
    // The result is null only when no main window is visible, for example while it sits in the
    // tray; the box then opens without an owner.
    return nullptr;
}
}

std::unique_ptr<QMessageBox> DialogosQt::crearCaja(QMessageBox::Icon icono, const QString& texto, bool pregunta)
{
    // NoButton leaves out Qt's translated buttons; the buttons added below carry their own texts.
    auto caja = std::make_unique<QMessageBox>(icono, nombrePrograma, texto, QMessageBox::NoButton, ventana());
    if (pregunta) {
        caja->addButton(QMessageBox::Yes)->setText(QStringLiteral("&Sí"));
        caja->addButton(QMessageBox::No)->setText(QStringLiteral("&No"));
        // Enter on a yes/no question answers No unless the user moves to Sí.
        caja->setDefaultButton(QMessageBox::No);
    } else {
        caja->addButton(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
    }
    return caja;
}

std::unique_ptr<QMessageBox> DialogosQt::crearCajaGuardar(const QString& texto)
{
    auto caja = std::make_unique<QMessageBox>(QMessageBox::Question, nombrePrograma, texto, QMessageBox::NoButton, ventana());
    caja->addButton(QMessageBox::Save)->setText(QStringLiteral("&Guardar"));
    caja->addButton(QMessageBox::Discard)->setText(QStringLiteral("&Descartar"));
    caja->addButton(QMessageBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    caja->setDefaultButton(QMessageBox::Save);
    // Escape keeps the changes and the window: the answer that loses nothing.
    caja->setEscapeButton(QMessageBox::Cancel);
    return caja;
}

void DialogosQt::aviso(const QString& texto)
{
    // The box is a temporary, so it is destroyed when exec() returns.
    crearCaja(QMessageBox::Warning, texto, false)->exec();
}

void DialogosQt::informacion(const QString& texto)
{
    crearCaja(QMessageBox::Information, texto, false)->exec();
}

void DialogosQt::error(const QString& texto)
{
    crearCaja(QMessageBox::Critical, texto, false)->exec();
}

bool DialogosQt::pregunta(const QString& texto)
{
    // Only the Sí button counts as yes; any other way of closing the box returns false.
    return crearCaja(QMessageBox::Question, texto, true)->exec() == QMessageBox::Yes;
}

RespuestaGuardar DialogosQt::preguntaGuardar(const QString& texto)
{
    // The buttons were added as standard buttons, so exec() returns their standard values.
    switch (crearCajaGuardar(texto)->exec()) {
    case QMessageBox::Save:
        return RespuestaGuardar::Guardar;
    case QMessageBox::Discard:
        return RespuestaGuardar::Descartar;
    default:
        return RespuestaGuardar::Cancelar;
    }
}

bool DialogosQt::pedirTexto(const QString& titulo, const QString& etiqueta, QString& valor)
{
    bool ok = false;
    // valor is the starting text of the prompt and changes only when the user accepts.
    const QString r = QInputDialog::getText(ventana(), titulo, etiqueta, QLineEdit::Normal, valor, &ok);
    if (ok)
        valor = r;
    return ok;
}

void DialogosQt::pedirInicioSesionBD(const QString& nombreBD, const QString& tipoBD)
{
    TformIncioSesion dialogo;
    dialogo.txtBD->setText(nombreBD);
    dialogo.txtTipoBD->setText(tipoBD);
    // Goes through ejecutar so this window runs the same way as every other modal window.
    ejecutar(dialogo);
}

int DialogosQt::ejecutar(QDialog& dialogo)
{
    return dialogo.exec();
}

void instalarDialogosQt()
{
    // A function-local static lives until the program ends, so the pointer handed to
    // establecerDialogos never dangles, and calling this again installs the same object.
    static DialogosQt qt;
    establecerDialogos(&qt);
}

int ejecutarDialogo(QDialog& dialogo)
{
    // A seam that also implements EjecutorDialogos runs the window itself; any other seam falls
    // back to a plain exec().
    if (auto* e = dynamic_cast<EjecutorDialogos*>(&dialogos()))
        return e->ejecutar(dialogo);
    return dialogo.exec();
}
