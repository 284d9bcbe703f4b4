#pragma once
// @short This workstation's identity among those that share one database.

#include <QString>

// A name of its own for this copy of the program (its settings file), made once and kept
// in the settings section "Equipo": what it wrote to a shared database is told apart by it.
// Raises ErrorFicheroIni when it has to be made and cannot be kept.
QString identificadorEquipo();
