#include "spam/CombinacionPuntuacion.h"

#include <algorithm>
#include <cmath>

namespace {

double chi2Q(double x2, int grados)
{
    const double m = x2 / 2.0;
    double termino = std::exp(-m);
    double suma = termino;
    for (int i = 1; i < grados / 2; ++i) {
        termino *= m / i;
        suma += termino;
    }
    return std::min(suma, 1.0);
}

} // namespace

double combinarPuntuacion(const std::vector<CuentaToken>& cuentas, const TotalesPuntuacion& totales)
{
    // A token seen in few messages leans towards 0.5 with the weight of this many.
    constexpr double fuerzaPrevia = 0.45;
    constexpr double previa = 0.5;
    // Tokens closer to 0.5 than this say too little to be counted.
    constexpr double fuerzaMinima = 0.1;
    constexpr size_t mayoresTomados = 150;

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
        const double f = (fuerzaPrevia * previa + n * p) / (fuerzaPrevia + n);
        if (std::abs(f - 0.5) >= fuerzaMinima)
            probabilidades.push_back(f);
    }
    if (probabilidades.empty())
        return 0.5;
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
    }
    const int grados = 2 * static_cast<int>(probabilidades.size());
    const double s = 1.0 - chi2Q(-2.0 * logSpam, grados);
    const double h = 1.0 - chi2Q(-2.0 * logCorrecto, grados);
    return std::clamp((s - h + 1.0) / 2.0, 0.0, 1.0);
}
