#pragma once
// @short The dialogs seam as the program shows it: standard Qt boxes with the given texts.

#include "core/Dialogos.h"
#include "ui/comun/EjecutorDialogos.h"

#include <QMessageBox>

#include <memory>

class DialogosQt final : public Dialogos, public EjecutorDialogos {
public:
    void aviso(const QString& texto) override;
    void informacion(const QString& texto) override;
    void error(const QString& texto) override;
    bool pregunta(const QString& texto) override;
    RespuestaGuardar preguntaGuardar(const QString& texto) override;
    bool pedirTexto(const QString& titulo, const QString& etiqueta, QString& valor) override;
    void pedirInicioSesionBD(const QString& nombreBD, const QString& tipoBD) override;
    int ejecutar(QDialog& dialogo) override;

    // The box each call shows, with its buttons in Spanish whatever translations are installed.
    static std::unique_ptr<QMessageBox> crearCaja(QMessageBox::Icon icono, const QString& texto, bool pregunta);
    // The Guardar / Descartar / Cancelar question.
    static std::unique_ptr<QMessageBox> crearCajaGuardar(const QString& texto);
};

// Installs the Qt seam for the life of the program.
void instalarDialogosQt();
