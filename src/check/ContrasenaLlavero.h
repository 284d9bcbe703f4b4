#pragma once
// @short An account's password kept in this workstation's keyring instead of the `cuentas` column.

#include <QString>

#include <optional>

// Where the password of the account sits in the keyring.
QString claveLlaveroContrasena(const QString& servidor, const QString& usuario);
// The password kept for the account; nothing when none is. Raises ErrorSinLlavero, ErrorLlavero.
std::optional<QString> leerContrasenaLlavero(const QString& servidor, const QString& usuario);
// Keeps the password in the keyring (the caller then leaves the column empty). Raises like leer.
void guardarContrasenaLlavero(const QString& servidor, const QString& usuario, const QString& contrasena);
