/*
 * Renders any caught exception as a class name and a message. The program's own errors are read
 * through ErrorVelmoran, and anything else through what().
 */
#include "core/Errores.h"

#include <new>
#include <stdexcept>

QString nombreClase(const std::exception& e)
{
    if (auto* v = dynamic_cast<const ErrorVelmoran*>(&e))
        return v->nombreClase();
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return QStringLiteral("ErrorMemoria");
    return QStringLiteral("Error");
}

QString mensajeError(const std::exception& e)
{
    if (auto* v = dynamic_cast<const ErrorVelmoran*>(&e))
        return v->mensaje();
    // Other exceptions' what() is read as UTF-8.
    return QString::fromUtf8(e.what());
}

QString textoError(const std::exception& e)
{
    return nombreClase(e) + QStringLiteral(" : ") + mensajeError(e);
}
