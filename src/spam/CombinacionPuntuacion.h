#pragma once
// @short The learned score's arithmetic: token counts combined into one probability and the evidence behind it.

#include <QtGlobal>

#include <vector>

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

// A message's score and what it rests on.
struct ResultadoPuntuacion {
    // From 0 to 1, what the grid shows and the spam threshold is compared with. Strong spam
    // rounds to exactly 1: it says which way, never how surely.
    double probabilidad = 0.5;
    // Each side's evidence in orders of magnitude: -log10 of the chance that tokens as
    // spammy (as good) as these came together by accident. Never rounds: 1e-40 is 40.
    double evidenciaSpam = 0;
    double evidenciaCorrecto = 0;
    // Tokens strong enough to take part, and how many of them speak for good mail.
    int significativos = 0;
    int deCorrecto = 0;
};

// Each token's probability (with a weak prior for rare ones), the strongest of them
// combined by Fisher's chi-square method, once for each side.
ResultadoPuntuacion combinarPuntuacion(const std::vector<CuentaToken>& cuentas, const TotalesPuntuacion& totales);

// Whether the score's evidence is enough to delete a message on the score alone: enough
// strong tokens, overwhelming spam evidence, next to no good-mail evidence or tokens, and a
// wide margin between the two sides. Decided on the evidence, never on the probability, which saturates.
bool evidenciaParaEliminar(const ResultadoPuntuacion& r);

// What evidenciaParaEliminar asks for: the least tokens, spam evidence and margin, the most
// good-mail evidence, and at most one token in this many for good mail.
inline constexpr int minimoSignificativosEliminar = 25;
inline constexpr double evidenciaSpamEliminar = 20;
inline constexpr double evidenciaCorrectoMaximaEliminar = 0.5;
inline constexpr double margenEliminar = 18;
inline constexpr int partesDeCorrectoEliminar = 20;
