#pragma once
// @short A dialogs seam for tests: records every text and answers from a script.

#include "core/Dialogos.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

class DialogosGuion : public Dialogos {
public:
    DialogosGuion() { establecerDialogos(this); }
    ~DialogosGuion() override { establecerDialogos(nullptr); }

    // "aviso: text", "informacion: text", "error: text", "pregunta: text", "guardar: text", "texto: label",
    // "dialogo: objectName"
    // (the login dialog is "dialogo: formIncioSesion")
    QStringList registro;
    // Answers in order. A question the test did not script fails it (and is answered No,
    // Cancelar, or cancelled), so no question goes unseen.
    std::deque<bool> respuestas;                        // Yes/No answers
    std::deque<RespuestaGuardar> respuestasGuardar;     // save questions
    std::deque<std::optional<QString>> textos;          // prompt answers; nullopt cancels
    // Answers the login dialog (database name, kind); by default it is closed as it opened.
    std::function<void(const QString&, const QString&)> inicioSesion;

    void aviso(const QString& t) override { registro << QStringLiteral("aviso: ") + t; }
    void informacion(const QString& t) override { registro << QStringLiteral("informacion: ") + t; }
    void error(const QString& t) override { registro << QStringLiteral("error: ") + t; }
    bool pregunta(const QString& t) override
    {
        registro << QStringLiteral("pregunta: ") + t;
        if (respuestas.empty()) {
            ADD_FAILURE() << "Pregunta sin respuesta en el guion: " << t.toStdString();
            return false;
        }
        const bool r = respuestas.front();
        respuestas.pop_front();
        return r;
    }
    RespuestaGuardar preguntaGuardar(const QString& t) override
    {
        registro << QStringLiteral("guardar: ") + t;
        if (respuestasGuardar.empty()) {
            ADD_FAILURE() << "Pregunta sin respuesta en el guion: " << t.toStdString();
            return RespuestaGuardar::Cancelar;
        }
        const RespuestaGuardar r = respuestasGuardar.front();
        respuestasGuardar.pop_front();
        return r;
    }
    bool pedirTexto(const QString&, const QString& etiqueta, QString& valor) override
    {
        registro << QStringLiteral("texto: ") + etiqueta;
        if (textos.empty()) {
            ADD_FAILURE() << "Pregunta sin respuesta en el guion: " << etiqueta.toStdString();
            return false;
        }
        if (!textos.front()) {
            textos.pop_front();
            return false;
        }
        valor = *textos.front();
        textos.pop_front();
        return true;
    }
    void pedirInicioSesionBD(const QString& nombreBD, const QString& tipoBD) override
    {
        registro << QStringLiteral("dialogo: formIncioSesion");
        if (inicioSesion)
            inicioSesion(nombreBD, tipoBD);
    }
};
