/*
 * Keeps an account's password in the desktop keyring. A boolean entry in the settings file, keyed
 * "user@" plus the server as identificarServidor gives it, marks the accounts kept there. Only for
 * a marked account is the keyring read, under claveLlaveroContrasena.
 */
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

std::optional<QString> leerContrasenaLlavero(const QString& servidor, const QString& usuario, const std::function<bool()>& atencion)
{
    if (!contrasenaEnLlavero(servidor, usuario))
        return std::nullopt;
    std::optional<QString> contrasena = llavero::leer(claveLlaveroContrasena(servidor, usuario), atencion);
    // A marked account whose keyring entry is absent or empty raises here rather than falling back
    // to an empty password.
    if (!contrasena || contrasena->isEmpty())
        throw ErrorLlavero(QStringLiteral("El llavero del escritorio no guarda la contraseña de %1: vuelva a guardarla desde \"Cuentas\"")
                .arg(cuenta(servidor, usuario)));
    return contrasena;
}

void guardarContrasenaLlavero(const QString& servidor, const QString& usuario, const QString& contrasena)
{
    llavero::guardar(claveLlaveroContrasena(servidor, usuario), contrasena);
    // The mark is written only after the keyring write returns, so a failed keyring write leaves
    // the account unmarked.
    escribirINIBooleano(seccionContrasenasLlavero, cuenta(servidor, usuario), true);
}
