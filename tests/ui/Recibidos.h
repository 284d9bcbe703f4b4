/*
 * Fills the received-mail table with four fixed rows for the grid tests to check. One local helper
 * builds every row, so rows differ only in the fields passed to it.
 */
#pragma once
// @short A small list of current messages for the grid tests.

#include "db/Tmd.h"

#include <QDateTime>

// Four messages for three users; sizes add up to 2.349.178.
inline void llenarRecibidos(Tmd& t)
{
    // Every row gets the same password and header text. The sender's display name comes from the
    // number, so row 3 reads "Remitente 3".
    const auto fila = [&](qint64 numero, const char* para, const char* usuario, const char* desde, const char* asunto,
                          const char* spam, const char* eliminado, double tamano, const QDateTime& fecha) {
        // TIPOREGLA depends only on the first character of the spam flag: "S" gives "Asunto",
        // anything else gives an empty string.
        t.tEmailRecibidos.insertar({
            {QStringLiteral("NUMERO"), numero},
            {QStringLiteral("PARA"), QString::fromUtf8(para)},
            {QStringLiteral("EMAILPARA"), QString::fromUtf8(para)},
            {QStringLiteral("USUARIO"), QString::fromUtf8(usuario)},
            {QStringLiteral("DESDE"), QString::fromUtf8(desde)},
            {QStringLiteral("DESDENOMBRE"), QStringLiteral("Remitente ") + QString::number(numero)},
            {QStringLiteral("ASUNTO"), QString::fromUtf8(asunto)},
            {QStringLiteral("SPAM"), QString::fromUtf8(spam)},
            {QStringLiteral("ELIMINADO"), QString::fromUtf8(eliminado)},
            {QStringLiteral("TAMANO"), tamano},
            {QStringLiteral("FECHA"), fecha},
            {QStringLiteral("CONTRASENA"), QStringLiteral("secreta")},
            {QStringLiteral("DETALLE"), QStringLiteral("Received: from a\nby b")},
            {QStringLiteral("TIPOREGLA"), QString::fromUtf8(*spam == 'S' ? "Asunto" : "")},
        });
    };
    // Sizes: 2345678 + 1500 + 1200 + 800 = 2349178, the total stated above. This first row alone
    // makes up nearly all of it.
    fila(1, "bea@ejemplo.org", "bea", "jefa@empresa.test", "Reunión del lunes", "N", "N", 2345678,
        QDateTime(QDate(2026, 12, 1), QTime(9, 30)));
    // This is the only row flagged both spam and deleted. Row 3 is spam but not deleted, and rows
    // 1 and 4 are neither.
    fila(2, "ana@ejemplo.org", "ana", "oferta@spam.test", "Gane dinero", "S", "S", 1500,
        QDateTime(QDate(2026, 12, 3), QTime(10, 15, 5)));
    fila(3, "carlos@ejemplo.org", "carlos", "viajes@spam.test", "GANE un viaje", "S", "N", 1200,
        QDateTime(QDate(2026, 11, 30), QTime(23, 59)));
    // It has the same recipient and user as row 2, which is how four rows cover only three users.
    fila(4, "ana@ejemplo.org", "ana", "banco@banco.test", "Factura diciembre", "N", "N", 800,
        QDateTime(QDate(2026, 12, 2), QTime(0, 0)));
}
