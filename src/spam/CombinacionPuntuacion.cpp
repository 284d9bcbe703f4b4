#include "spam/CombinacionPuntuacion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// ln of the chance that a chi-square variable of that many degrees (even) is at least x2:
// e^-m * sum(m^i / i!, i < grados/2), summed in the log domain so that it never underflows.
double logChi2Q(double x2, int grados)
{
    const double m = x2 / 2.0;
    if (m <= 0)
        return 0;
    const int n = grados / 2;
    const double logM = std::log(m);
    double mayor = -std::numeric_limits<double>::infinity();
    std::vector<double> terminos(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        terminos[static_cast<size_t>(i)] = i * logM - std::lgamma(i + 1.0);
        mayor = std::max(mayor, terminos[static_cast<size_t>(i)]);
    }
    double suma = 0;
    for (double t : terminos)
        suma += std::exp(t - mayor);
    return std::min(0.0, -m + mayor + std::log(suma));
}

} // namespace

ResultadoPuntuacion combinarPuntuacion(const std::vector<CuentaToken>& cuentas, const TotalesPuntuacion& totales)
{
    // A token seen in few messages leans towards 0.5 with the weight of this many.
    constexpr double fuerzaPrevia = 0.45;
    constexpr double previa = 0.5;
    // Tokens closer to 0.5 than this say too little to be counted.
    constexpr double fuerzaMinima = 0.1;
    constexpr size_t mayoresTomados = 150;
    // No token is ever sure: one never seen in good mail still leaves room for it.
    constexpr double extremo = 1e-4;

    std::vector<double> probabilidades;
    probabilidades.reserve(cuentas.size());
    for (const CuentaToken& c : cuentas) {
        const double spam = static_cast<double>(std::max<qint64>(0, c.spam));
        const double correcto = static_cast<double>(std::max<qint64>(0, c.correcto));
        const double razonSpam = totales.spam > 0 ? std::min(1.0, spam / static_cast<double>(totales.spam)) : 0.0;
        const double razonCorrecto = totales.correctos > 0 ? std::min(1.0, correcto / static_cast<double>(totales.correctos)) : 0.0;
        if (razonSpam + razonCorrecto <= 0)
            continue;
        const double p = razonSpam / (razonSpam + razonCorrecto);
        const double n = spam + correcto;
        const double f = std::clamp((fuerzaPrevia * previa + n * p) / (fuerzaPrevia + n), extremo, 1.0 - extremo);
        if (std::abs(f - 0.5) >= fuerzaMinima)
            probabilidades.push_back(f);
    }
    ResultadoPuntuacion r;
    if (probabilidades.empty())
        return r;
    if (probabilidades.size() > mayoresTomados) {
        std::nth_element(probabilidades.begin(), probabilidades.begin() + mayoresTomados, probabilidades.end(),
            [](double a, double b) { return std::abs(a - 0.5) > std::abs(b - 0.5); });
        probabilidades.resize(mayoresTomados);
    }
    double logSpam = 0;
    double logCorrecto = 0;
    for (double p : probabilidades) {
        logSpam += std::log(1.0 - p);
        logCorrecto += std::log(p);
        r.deCorrecto += p < 0.5;
    }
    const int grados = 2 * static_cast<int>(probabilidades.size());
    // The chance that tokens this spammy (this good) are an accident: small is strong.
    const double logQSpam = logChi2Q(-2.0 * logSpam, grados);
    const double logQCorrecto = logChi2Q(-2.0 * logCorrecto, grados);
    const double s = 1.0 - std::exp(logQSpam);
    const double h = 1.0 - std::exp(logQCorrecto);
    r.probabilidad = std::clamp((s - h + 1.0) / 2.0, 0.0, 1.0);
    r.evidenciaSpam = -logQSpam / std::log(10.0);
    r.evidenciaCorrecto = -logQCorrecto / std::log(10.0);
    r.significativos = static_cast<int>(probabilidades.size());
    return r;
}

bool evidenciaParaEliminar(const ResultadoPuntuacion& r)
{
    // Fisher's good-mail side hardly moves for a few strong good tokens among many spammy
    // ones, so those are counted too: a known correspondent's words keep a message.
    return r.significativos >= minimoSignificativosEliminar && r.evidenciaSpam >= evidenciaSpamEliminar
        && r.evidenciaCorrecto <= evidenciaCorrectoMaximaEliminar && r.evidenciaSpam - r.evidenciaCorrecto >= margenEliminar
        && r.deCorrecto * partesDeCorrectoEliminar <= r.significativos;
}
