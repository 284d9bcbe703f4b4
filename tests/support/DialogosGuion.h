#pragma once
// @short A dialogs seam for tests: records every text and answers from a script.

#include "core/Dialogos.h"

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
    std::deque<bool> respuestas;                        // Yes/No answers, in order (default No)
    std::deque<RespuestaGuardar> respuestasGuardar;     // save questions, in order (default Cancelar)
    std::deque<std::optional<QString>> textos;          // prompt answers; nullopt cancels
    // Answers the login dialog (database name, kind); by default it is closed as it opened.
    std::function<void(const QString&, const QString&)> inicioSesion;

    void aviso(const QString& t) override { registro << QStringLiteral("aviso: ") + t; }
    void informacion(const QString& t) override { registro << QStringLiteral("informacion: ") + t; }
    void error(const QString& t) override { registro << QStringLiteral("error: ") + t; }
    bool pregunta(const QString& t) override
    {
        registro << QStringLiteral("pregunta: ") + t;
        if (respuestas.empty())
            return false;
        const bool r = respuestas.front();
        respuestas.pop_front();
        return r;
    }
    RespuestaGuardar preguntaGuardar(const QString& t) override
    {
        registro << QStringLiteral("guardar: ") + t;
        if (respuestasGuardar.empty())
            return RespuestaGuardar::Cancelar;
        const RespuestaGuardar r = respuestasGuardar.front();
        respuestasGuardar.pop_front();
        return r;
    }
    bool pedirTexto(const QString&, const QString& etiqueta, QString& valor) override
    {
        registro << QStringLiteral("texto: ") + etiqueta;
        if (textos.empty() || !textos.front()) {
            if (!textos.empty())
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
