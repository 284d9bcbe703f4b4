// The learned score on a public corpus of real spam and ordinary mail: learn from 500 spam
// and 1,000 ordinary messages, judge 1,000 unseen spam and 1,750 unseen ordinary ones, and
// time learning and scoring one message on the embedded database.
//
//   bench_puntuacion --corpus DIR
//
// DIR holds the corpus's folders spam-1, spam-2, easy-ham-1 and hard-ham-1, one message a
// file (*.txt); bench/puntuacion.sh fetches it. Prints figures; never fails on a time.
#include "Corpus.h"
#include "check/LecturaBuzon.h"
#include "core/Configuracion.h"
#include "db/Tmd.h"
#include "spam/Puntuacion.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::vector<TDatosEmail> leer(const QString& carpeta, qsizetype desde, qsizetype cuantos)
{
    std::vector<TDatosEmail> r;
    for (const QByteArray& bytes : leerCorpus(carpeta, desde, cuantos))
        r.push_back(datosDeMensaje(bytes));
    return r;
}

struct Tiempos {
    std::vector<double> us;
    void anadir(qint64 ns) { us.push_back(static_cast<double>(ns) / 1000.0); }
    double mediana()
    {
        std::sort(us.begin(), us.end());
        return us.empty() ? 0 : us[us.size() / 2];
    }
    double p95()
    {
        std::sort(us.begin(), us.end());
        return us.empty() ? 0 : us[us.size() * 95 / 100];
    }
    double media() const
    {
        double s = 0;
        for (double v : us)
            s += v;
        return us.empty() ? 0 : s / static_cast<double>(us.size());
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qsizetype i = args.indexOf(QStringLiteral("--corpus"));
    if (i < 0 || i + 1 >= args.size()) {
        std::fprintf(stderr, "usage: bench_puntuacion --corpus DIR (see bench/puntuacion.sh)\n");
        return 64;
    }
    const QDir corpus(args[i + 1]);

    QElapsedTimer reloj;
    reloj.start();
    const auto spamAprender = leer(corpus.filePath(QStringLiteral("spam-1")), 0, 500);
    const auto correctoAprender = leer(corpus.filePath(QStringLiteral("easy-ham-1")), 0, 1000);
    const auto spamJuzgar = leer(corpus.filePath(QStringLiteral("spam-2")), 0, 1000);
    auto correctoJuzgar = leer(corpus.filePath(QStringLiteral("easy-ham-1")), 1000, 1500);
    for (auto& m : leer(corpus.filePath(QStringLiteral("hard-ham-1")), 0, 250))
        correctoJuzgar.push_back(std::move(m));
    std::printf("corpus read and parsed: %zu + %zu to learn, %zu + %zu to judge, %.1f s\n", spamAprender.size(),
        correctoAprender.size(), spamJuzgar.size(), correctoJuzgar.size(), static_cast<double>(reloj.elapsed()) / 1000.0);

    QTemporaryDir carpeta;
    Tmd datos;
    md = &datos;
    datos.abrirSQLite(carpeta.filePath(QStringLiteral("velmoran.db")));

    // Learning, spam and ordinary mail interleaved as a user would teach it: the first
    // half each message committing by itself, the second half inside transactions of
    // 100 messages (as the learning commands and a check that writes a message in one
    // transaction do).
    Tiempos aprender;
    Tiempos aprenderLote;
    size_t s = 0;
    size_t c = 0;
    size_t n = 0;
    const size_t total = spamAprender.size() + correctoAprender.size();
    while (s < spamAprender.size() || c < correctoAprender.size()) {
        const bool spam = s < spamAprender.size() && (c >= correctoAprender.size() || s * 2 <= c);
        const TDatosEmail& m = spam ? spamAprender[s++] : correctoAprender[c++];
        const bool enLote = n >= total / 2;
        if (enLote && (n - total / 2) % 100 == 0)
            datos.bd().transaction();
        reloj.restart();
        aprenderPuntuacionOLanzar(m, spam);
        (enLote ? aprenderLote : aprender).anadir(reloj.nsecsElapsed());
        ++n;
        if (enLote && ((n - total / 2) % 100 == 0 || n == total)) {
            reloj.restart();
            datos.bd().commit();
            aprenderLote.us.back() += static_cast<double>(reloj.nsecsElapsed()) / 1000.0;
        }
    }
    // Learning one again on the same side: a look-up and nothing else.
    Tiempos otraVez;
    for (size_t k = 0; k < 200; ++k) {
        reloj.restart();
        aprenderPuntuacionOLanzar(correctoAprender[k], false);
        otraVez.anadir(reloj.nsecsElapsed());
    }
    // Tokens alone, to tell the program's work from the database's.
    Tiempos tokens;
    double numeroTokens = 0;
    for (const auto& m : correctoJuzgar) {
        reloj.restart();
        const QStringList t = tokensMensaje(m);
        tokens.anadir(reloj.nsecsElapsed());
        numeroTokens += static_cast<double>(t.size());
    }

    Tiempos puntuar;
    std::vector<double> deSpam;
    std::vector<double> deCorrecto;
    for (const std::vector<TDatosEmail>* lista : {&spamJuzgar, static_cast<const std::vector<TDatosEmail>*>(&correctoJuzgar)})
        for (const TDatosEmail& m : *lista) {
            reloj.restart();
            const std::optional<double> p = calcularPuntuacion(m);
            puntuar.anadir(reloj.nsecsElapsed());
            (lista == &spamJuzgar ? deSpam : deCorrecto).push_back(p.value_or(0.5) * 100.0);
        }

    std::printf("\nper message (microseconds)     median     p95    mean\n");
    std::printf("learn (new, own commit)     %8.0f %7.0f %7.0f\n", aprender.mediana(), aprender.p95(), aprender.media());
    std::printf("learn (new, 100 a commit)   %8.0f %7.0f %7.0f\n", aprenderLote.mediana(), aprenderLote.p95(), aprenderLote.media());
    std::printf("learn (already learnt)      %8.0f %7.0f %7.0f\n", otraVez.mediana(), otraVez.p95(), otraVez.media());
    std::printf("score (one look-up)         %8.0f %7.0f %7.0f\n", puntuar.mediana(), puntuar.p95(), puntuar.media());
    std::printf("  of which tokens           %8.0f %7.0f %7.0f\n", tokens.mediana(), tokens.p95(), tokens.media());
    std::printf("tokens per message: %.0f on average (at most %d)\n", numeroTokens / static_cast<double>(correctoJuzgar.size()),
        limiteTokens);

    const auto contar = [](const std::vector<double>& v, double desde) {
        return std::count_if(v.begin(), v.end(), [&](double p) { return p >= desde; });
    };
    std::printf("\nspam threshold  spam caught        good mail misjudged   unsure spam  unsure good\n");
    for (double umbral : {50.0, 70.0, 80.0, 90.0, 95.0, 98.0, 99.0, 99.5, 99.7, 99.9, 100.0}) {
        const auto cogidos = contar(deSpam, umbral);
        const auto errores = contar(deCorrecto, umbral);
        std::printf("%5.1f %%         %4lld/%zu %5.1f %%   %3lld/%zu %5.2f %%     %5lld        %5lld\n", umbral,
            static_cast<long long>(cogidos), deSpam.size(), 100.0 * static_cast<double>(cogidos) / static_cast<double>(deSpam.size()),
            static_cast<long long>(errores), deCorrecto.size(),
            100.0 * static_cast<double>(errores) / static_cast<double>(deCorrecto.size()),
            static_cast<long long>(contar(deSpam, configuracion.puntuacionUmbralDudoso) - cogidos),
            static_cast<long long>(contar(deCorrecto, configuracion.puntuacionUmbralDudoso) - errores));
    }
    std::printf("\ndefaults: unsure from %g %%, spam from %g %%, deleted (with \"Eliminar Spam\") from %g %%\n",
        configuracion.puntuacionUmbralDudoso, configuracion.puntuacionUmbralSpam, configuracion.puntuacionUmbralEliminar);
    std::printf("deleted at the default: spam %lld, good mail %lld\n",
        static_cast<long long>(contar(deSpam, configuracion.puntuacionUmbralEliminar)),
        static_cast<long long>(contar(deCorrecto, configuracion.puntuacionUmbralEliminar)));
    md = nullptr;
    return 0;
}
