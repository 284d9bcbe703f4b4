#pragma once
// @short Text to number conversions shared by the settings file and the database settings.

#include <QString>
#include <optional>

// Decimal text, or hexadecimal after "0x", "0X" or "$", with an optional sign.
// Surrounding blanks are not accepted; nothing else is either.
std::optional<int> analizarEntero(const QString& texto);

// Same rules; raises ErrorConversion "'%s' no es un valor entero válido".
int convertirEntero(const QString& texto);
