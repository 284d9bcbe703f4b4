#include "check/ContrasenaLlavero.h"

#include "check/ClientePOP3.h"
#include "core/Llavero.h"

QString claveLlaveroContrasena(const QString& servidor, const QString& usuario)
{
    return QStringLiteral("contraseña %1@%2").arg(usuario, ClientePOP3::identificarServidor(servidor));
}

std::optional<QString> leerContrasenaLlavero(const QString& servidor, const QString& usuario)
{
    return llavero::leer(claveLlaveroContrasena(servidor, usuario));
}

void guardarContrasenaLlavero(const QString& servidor, const QString& usuario, const QString& contrasena)
{
    llavero::guardar(claveLlaveroContrasena(servidor, usuario), contrasena);
}
