#pragma once
// @short The learned score's arithmetic: token counts combined into one probability.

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

// The probability that a message is spam, from its tokens' counts: each token's
// probability (with a weak prior for rare ones), the strongest of them combined by
// Fisher's chi-square method. 0.5 when no token says anything.
double combinarPuntuacion(const std::vector<CuentaToken>& cuentas, const TotalesPuntuacion& totales);
