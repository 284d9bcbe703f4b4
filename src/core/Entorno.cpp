#include "core/Dialogos.h"
#include "core/InterfazPrincipal.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

// The seam as the program shows it: standard Qt boxes with the given texts.
class DialogosQt final : public Dialogos {
public:
    void aviso(const QString& texto) override { QMessageBox::warning(ventana(), titulo(), texto); }
    void informacion(const QString& texto) override { QMessageBox::information(ventana(), titulo(), texto); }
    void error(const QString& texto) override { QMessageBox::critical(ventana(), titulo(), texto); }
    bool pregunta(const QString& texto) override
    {
        return QMessageBox::question(ventana(), titulo(), texto, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    }
    bool pedirTexto(const QString& tituloPeticion, const QString& etiqueta, QString& valor) override
    {
        bool ok = false;
        const QString r = QInputDialog::getText(ventana(), tituloPeticion, etiqueta, QLineEdit::Normal, valor, &ok);
        if (ok)
            valor = r;
        return ok;
    }
    int ejecutar(QDialog& dialogo) override { return dialogo.exec(); }

private:
    static QWidget* ventana() { return QApplication::activeWindow(); }
    static QString titulo() { return QStringLiteral("Velmoran"); }
};

Dialogos* instalados = nullptr;
InterfazPrincipal* principal = nullptr;

} // namespace

Dialogos& dialogos()
{
    static DialogosQt qt;
    return instalados ? *instalados : qt;
}

void establecerDialogos(Dialogos* d)
{
    instalados = d;
}

InterfazPrincipal* interfazPrincipal()
{
    return principal;
}

void establecerInterfazPrincipal(InterfazPrincipal* i)
{
    principal = i;
}
