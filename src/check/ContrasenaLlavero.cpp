#include "check/ContrasenaLlavero.h"

#include "check/ClientePOP3.h"
#include "core/FicheroIni.h"
#include "core/Llavero.h"

namespace {

QString cuenta(const QString& servidor, const QString& usuario)
{
    return usuario + QLatin1Char('@') + ClientePOP3::identificarServidor(servidor);
}

} // namespace

bool contrasenaEnLlavero(const QString& servidor, const QString& usuario)
{
    return leerINIBooleano(seccionContrasenasLlavero, cuenta(servidor, usuario), false);
}

QString claveLlaveroContrasena(const QString& servidor, const QString& usuario)
{
    return QStringLiteral("contraseña ") + cuenta(servidor, usuario);
}

std::optional<QString> leerContrasenaLlavero(const QString& servidor, const QString& usuario)
{
    if (!contrasenaEnLlavero(servidor, usuario))
        return std::nullopt;
    return llavero::leer(claveLlaveroContrasena(servidor, usuario));
}

void guardarContrasenaLlavero(const QString& servidor, const QString& usuario, const QString& contrasena)
{
    llavero::guardar(claveLlaveroContrasena(servidor, usuario), contrasena);
    escribirINIBooleano(seccionContrasenasLlavero, cuenta(servidor, usuario), true);
}
