#pragma once
// @short The one seam for questions to the user: message boxes, prompts and the database login.

#include <QString>

// The three answers to a question about unsaved changes.
enum class RespuestaGuardar { Guardar, Descartar, Cancelar };

// Logic never opens a box itself; it asks through this interface. The windows
// library installs the Qt one; tests install a scripted one that records every text.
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
    // Guardar / Descartar / Cancelar question about changes not saved yet.
    virtual RespuestaGuardar preguntaGuardar(const QString& texto) = 0;
    // Text prompt: valor holds the initial text and, on OK, the answer; false when cancelled.
    virtual bool pedirTexto(const QString& titulo, const QString& etiqueta, QString& valor) = 0;
    // The database login dialog, showing the database's name and kind. Accepting it
    // stores the user and password through recordarInicioSesion.
    virtual void pedirInicioSesionBD(const QString& nombreBD, const QString& tipoBD) = 0;
};

// The installed seam. Until one is installed, boxes go to standard error and every
// question is answered No (a program with no window cannot ask).
Dialogos& dialogos();
// Installs another seam; nullptr puts the default back. The caller keeps ownership.
void establecerDialogos(Dialogos* d);
