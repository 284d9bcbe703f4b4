#pragma once
// @short The learned score: a message's tokens, their spam probabilities combined into one, learning and unlearning.

#include "core/TDatosEmail.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

// Distinct tokens taken from one message; what a huge message has beyond them adds little.
inline constexpr int limiteTokens = 400;

// The tokens of a message, each once: words of the subject and the text parts, the sender's
// address and domain, the domains of links, attachment names and kinds, some header fields.
QStringList tokensMensaje(const TDatosEmail& m);
// The stable 64-bit key a token (or a message identifier) is stored under; never 0.
qint64 claveToken(const QString& texto);

// How many learnt messages of each kind held one token.
struct CuentaToken {
    qint64 spam = 0;
    qint64 correcto = 0;
};
// Messages learnt of each kind.
struct TotalesPuntuacion {
    qint64 spam = 0;
    qint64 correctos = 0;
};

// The probability that a message is spam, from its tokens' counts: each token's
// probability (with a weak prior for rare ones), the strongest of them combined by
// Fisher's chi-square method. 0.5 when no token says anything.
double combinarPuntuacion(const std::vector<CuentaToken>& cuentas, const TotalesPuntuacion& totales);

// Creates the score's tables where they are missing, once per connection. False (logged)
// when they cannot be had: the score then decides nothing.
bool asegurarTablasPuntuacion();
// Raises ErrorBaseDatos.
TotalesPuntuacion totalesPuntuacion();

// The message's score from 0 to 1 with one look-up; none when the score is switched off,
// has not learnt the minimum of each kind, or fails (logged).
std::optional<double> puntuarMensaje(const TDatosEmail& m);
// The same without looking at the settings (for tools and benchmarks); raises ErrorBaseDatos.
// None before anything of each kind was learnt. aprendidosHasta receives the totals.
std::optional<double> calcularPuntuacion(const TDatosEmail& m, TotalesPuntuacion* aprendidosHasta = nullptr);

// Learns a message as spam or as good mail, keyed by a digest of its header (by its
// identifier when it has none): a message learnt again on the same side changes nothing,
// on the other side its old side is unlearnt first. False when nothing changed. Failures are logged, never raised.
bool aprenderPuntuacion(const TDatosEmail& m, bool spam);
// The same, raising ErrorBaseDatos, for callers that report failures themselves.
bool aprenderPuntuacionOLanzar(const TDatosEmail& m, bool spam);

// Takes back from the counts what learning these messages added: for each, its side
// (true: spam) and its token keys as puntuacionaprendidos stores them. Raises ErrorBaseDatos.
void descontarAprendidos(const QList<std::pair<bool, QString>>& aprendidos);

// Keeps the score shown in the grid's row of that message; failures are logged.
void guardarPuntuacionRecibido(const QString& id, double puntuacion);
// The grid's rows with their score column (PUNTUACION), or the rows alone when the
// score's tables cannot be had.
QString sentenciaRecibidos();

// A message record from a row of recibidos (values by column name).
TDatosEmail datosDeRecibido(const QVariantMap& fila);
