/*
 * Holds the program-wide Dialogos and main-interface pointers, neither owned here, plus a
 * windowless fallback that dialogos() returns while none is installed.
 */
#include "core/Dialogos.h"
#include "core/InterfazPrincipal.h"
#include "core/Programa.h"

#include <cstdio>

namespace {

// With no window nobody can answer: texts go to standard error, questions get No.
class DialogosSinVentana final : public Dialogos {
public:
    void aviso(const QString& texto) override { escribir(texto); }
    void informacion(const QString& texto) override { escribir(texto); }
    void error(const QString& texto) override { escribir(texto); }
    bool pregunta(const QString& texto) override
    {
        escribir(texto);
        return false;
    }
    // Nothing is written or thrown away without an answer.
    RespuestaGuardar preguntaGuardar(const QString& texto) override
    {
        escribir(texto);
        return RespuestaGuardar::Cancelar;
    }
    bool pedirTexto(const QString&, const QString& etiqueta, QString&) override
    {
        escribir(etiqueta);
        return false;
    }
    // Shows nothing and stores no user or password.
    void pedirInicioSesionBD(const QString&, const QString&) override {}

private:
    static void escribir(const QString& texto)
    {
        // Each text is prefixed with the program's name and written in the local 8-bit encoding.
        std::fprintf(stderr, "%s: %s\n", qPrintable(nombrePrograma), texto.toLocal8Bit().constData());
    }
};

Dialogos* instalados = nullptr;
InterfazPrincipal* principal = nullptr;

} // namespace

Dialogos& dialogos()
{
    static DialogosSinVentana sinVentana;
    // The fallback is a function-local static built on first use, so there is always a seam to
    // return.
    return instalados ? *instalados : sinVentana;
}

void establecerDialogos(Dialogos* d)
{
    instalados = d;
}

InterfazPrincipal* interfazPrincipal()
{
    // Null until establecerInterfazPrincipal is given one.
    return principal;
}

void establecerInterfazPrincipal(InterfazPrincipal* i)
{
    principal = i;
}
