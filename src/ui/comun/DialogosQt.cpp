#include "ui/comun/DialogosQt.h"

#include "core/Programa.h"
#include "ui/sesion/TformIncioSesion.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {
QWidget* ventana()
{
    return QApplication::activeWindow();
}
}

void DialogosQt::aviso(const QString& texto)
{
    QMessageBox::warning(ventana(), nombrePrograma, texto);
}

void DialogosQt::informacion(const QString& texto)
{
    QMessageBox::information(ventana(), nombrePrograma, texto);
}

void DialogosQt::error(const QString& texto)
{
    QMessageBox::critical(ventana(), nombrePrograma, texto);
}

bool DialogosQt::pregunta(const QString& texto)
{
    return QMessageBox::question(ventana(), nombrePrograma, texto, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

bool DialogosQt::pedirTexto(const QString& titulo, const QString& etiqueta, QString& valor)
{
    bool ok = false;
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
    ejecutar(dialogo);
}

int DialogosQt::ejecutar(QDialog& dialogo)
{
    return dialogo.exec();
}

void instalarDialogosQt()
{
    static DialogosQt qt;
    establecerDialogos(&qt);
}

int ejecutarDialogo(QDialog& dialogo)
{
    if (auto* e = dynamic_cast<EjecutorDialogos*>(&dialogos()))
        return e->ejecutar(dialogo);
    return dialogo.exec();
}
