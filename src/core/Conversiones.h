#pragma once
// @short Text to number conversions shared by the settings file and the database settings.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

// Decimal text, or hexadecimal after "0x", "0X" or "$", with an optional sign.
// Surrounding blanks are not accepted; nothing else is either.
std::optional<int> analizarEntero(const QString& texto);

// Same rules; raises ErrorConversion "'%s' no es un valor entero válido".
int convertirEntero(const QString& texto);

// The short date the user sees and types, "dd/MM/yyyy" (a day or month of one digit is
// taken too); the day's start. Impossible dates ("31/02/2024") and any other text raise
// ErrorConversion "'%s' no es una fecha válida".
QDate convertirFecha(const QString& texto);
// A date in that same form.
QString textoFechaCorta(const QDate& fecha);

// "yyyy-MM-dd HH:mm:ss" as the databases give dates back, read without the general
// parser (a grid loads thousands); an invalid date-time for any other text.
QDateTime fechaHoraSQL(QStringView texto);
