#pragma once
// @short The database of the check benchmark: criteria, trust lists and a long history, loaded in bulk.

#include <QString>

class Tmd;

namespace BaseDatosBanco {

inline constexpr int criteriosExactos = 10000;
inline constexpr int criteriosNoExactos = 500;
inline constexpr int direccionesConfianza = 1000;
inline constexpr int asuntosConfianza = 1000;
inline constexpr int filasHistorico = 100000;

// Fills an empty database (tables already created) and adds the one active account.
// Bulk loading in a few transactions is the fixture's business, not the program's.
void cargar(Tmd& datos, const QString& servidorPOP3, const QString& usuario, const QString& contrasena);

}
