#pragma once
// @short The learned score: what it has learnt, a message's score from it, learning and unlearning.

#include "core/TDatosEmail.h"
#include "spam/CombinacionPuntuacion.h"
#include "spam/TokensPuntuacion.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

// Creates the score's tables where they are missing, once per connection. False (logged)
// when they cannot be had: the score then decides nothing.
bool asegurarTablasPuntuacion();
// Raises ErrorBaseDatos.
TotalesPuntuacion totalesPuntuacion();

// The message's score with one look-up; none when the score is switched off, has not
// learnt the minimum of each kind, or fails (logged).
std::optional<ResultadoPuntuacion> puntuarMensaje(const TDatosEmail& m);
// The same without looking at the settings (for tools and benchmarks); raises ErrorBaseDatos.
// None before anything of each kind was learnt. aprendidosHasta receives the totals.
std::optional<ResultadoPuntuacion> calcularPuntuacion(const TDatosEmail& m, TotalesPuntuacion* aprendidosHasta = nullptr);

// Learns a message as spam or as good mail, keyed by a digest of its header (by its
// identifier when it has none): a message learnt again on the same side changes nothing,
// on the other side its old side is unlearnt first. False when nothing changed. Failures are logged, never raised.
bool aprenderPuntuacion(const TDatosEmail& m, bool spam);
// The same, raising ErrorBaseDatos, for callers that report failures themselves.
bool aprenderPuntuacionOLanzar(const TDatosEmail& m, bool spam);

// Takes back from the counts what learning these messages added: for each, its side
// (true: spam) and its token keys as puntuacionaprendidos stores them. Raises ErrorBaseDatos.
void descontarAprendidos(const QList<std::pair<bool, QString>>& aprendidos);

// A score as the grid shows it: a percentage with one decimal.
double porcentajePuntuacion(double puntuacion);
// Keeps the score shown in the grid's row of that message; failures are logged.
void guardarPuntuacionRecibido(const QString& id, double puntuacion);
