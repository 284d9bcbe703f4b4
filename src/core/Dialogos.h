#pragma once
// @short The one seam for questions to the user: message boxes, prompts and modal dialogs.

#include <QString>

class QDialog;
class QWidget;

// Logic never opens a box itself; it asks through this interface. The program
// installs the Qt one; tests install a scripted one that records every text.
class Dialogos {
public:
    virtual ~Dialogos() = default;
    // Warning with an OK button.
    virtual void aviso(const QString& texto) = 0;
    // Information with an OK button.
    virtual void informacion(const QString& texto) = 0;
    // Error box: the failure's message, titled with the program's name.
    virtual void error(const QString& texto) = 0;
    // Yes/No question; true only on Yes.
    virtual bool pregunta(const QString& texto) = 0;
    // Text prompt: valor holds the initial text and, on OK, the answer; false when cancelled.
    virtual bool pedirTexto(const QString& titulo, const QString& etiqueta, QString& valor) = 0;
    // Shows a dialog modally and returns its result code.
    virtual int ejecutar(QDialog& dialogo) = 0;
};

// The installed seam (the Qt one unless a test replaced it).
Dialogos& dialogos();
// Installs another seam; nullptr puts the Qt one back. The caller keeps ownership.
void establecerDialogos(Dialogos* d);
