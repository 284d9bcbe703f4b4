#pragma once
// @short Archive operations: the log, the history and the rule applications moved or emptied; unused criteria archived.

#include "db/Sentencia.h"

#include <QDate>
#include <QList>
#include <QVariant>

namespace Archivo {

// The three tables that move whole into an archive of the same columns.
enum class Tabla { Sucesos, Emails, AplicacionReglas };

// A move takes the rows up to the largest key read before it, copy and deletion in one
// transaction: a row written meanwhile (a check on another workstation, the timer) has a
// larger key and stays for the next move, and a failed deletion takes the copy back.
struct SentenciasTabla {
    Sentencia ultimaClave;    // the largest key now; NULL when the table is empty
    Sentencia copiar;         // the rows up to :pUltima into the archive
    Sentencia borrarCopiadas; // the same rows out of the table
    Sentencia eliminar;       // empties the table without copying
};
const SentenciasTabla& sentencias(Tabla tabla);

// IDs of the criteria with an archived application before :pFecha, each once.
extern const Sentencia criteriosSinUso;
// One copy of each criterion whose ID is listed, and their deletion. They take a block
// of criteriosPorSentencia IDs; NULL fills a shorter block.
extern const Sentencia copiarCriterios;
extern const Sentencia eliminarCriterios;
inline constexpr int criteriosPorSentencia = 100;

// The steps, without questions. Each raises ErrorBaseDatos and leaves the tables as
// they were when it fails.
QVariant ultimaClave(Tabla tabla);
// Moves the rows with a key up to ultima; returns how many moved. A NULL ultima moves nothing.
int pasarAlHistorico(Tabla tabla, const QVariant& ultima);
// Empties the table; returns the rows deleted.
int eliminarActuales(Tabla tabla);
QList<qint64> criteriosSinUsoDesde(const QDate& fecha);
// Copies those criteria once each, all or none; returns how many were copied.
int copiarCriteriosAlHistorico(const QList<qint64>& ids);
// Deletes those criteria, all or none; returns how many were deleted.
int eliminarCriteriosCopiados(const QList<qint64>& ids);

// The actions: the confirmation, the work and its result box, through dialogos().
// A failure after the confirmation ends in the error box with its message.
void pasarTablaAlHistorico(Tabla tabla);
void eliminarTablaActual(Tabla tabla);
void pasarCriteriosSpamAlHistorico();

} // namespace Archivo
