#pragma once
// @short An account's password kept in this workstation's keyring instead of the `cuentas` column.

#include "core/Configuracion.h"

#include <QString>

#include <functional>
#include <optional>

// The accounts whose password this workstation keeps in its keyring, in a section of the
// settings file of their own (key "user@host:port", value 1): like the keyring, it
// belongs to the workstation, and only these accounts ever wait on the keyring.
inline const QString& seccionContrasenasLlavero = Seccion::contrasenasLlavero;
bool contrasenaEnLlavero(const QString& servidor, const QString& usuario);

// Where the password of the account sits in the keyring.
QString claveLlaveroContrasena(const QString& servidor, const QString& usuario);
// The password kept for the account; nothing when this workstation keeps none (the
// keyring is then not asked). A keyring that does not hold the password it was given
// raises ErrorLlavero, as one that cannot be read (ErrorSinLlavero, ErrorLlaveroBloqueado):
// an empty password is never the answer. atencion as in llavero::leer.
std::optional<QString> leerContrasenaLlavero(
    const QString& servidor, const QString& usuario, const std::function<bool()>& atencion = {});
// Keeps the password in the keyring (the caller then leaves the column empty). Raises
// like leer, and ErrorFicheroIni.
void guardarContrasenaLlavero(const QString& servidor, const QString& usuario, const QString& contrasena);
