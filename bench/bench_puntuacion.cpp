// The learned score on a public corpus of real spam and ordinary mail: a k-fold
// cross-validation over the whole corpus (learn from k-1 folds, judge the one left out),
// and the time to learn and score one message on the embedded database.
//
//   bench_puntuacion --corpus DIR [--pliegues 5] [--barajado N] [--detalle]
//
// DIR holds the corpus's folders spam-1, spam-2, easy-ham-1, easy-ham-2 and hard-ham-1, one
// message a file (*.txt); bench/puntuacion.sh fetches it. --barajado N deals the messages to
// the folds in another order (N is the seed), for choosing constants on folds other than
// the reported ones. --detalle lists the good mail that scored highest in each fold.
// Prints figures; never fails on a time.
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
#include <ctime>
#include <vector>

namespace {

// The thread's CPU time: what learning and scoring cost, whatever else the machine is busy
// with (the wall time of a shared machine says more about the others).
class RelojCPU {
public:
    // Uses the same method names as QElapsedTimer, so the timing code reads the same with either
    // clock.
    void restart() { inicio_ = ahora(); }
    qint64 nsecsElapsed() const { return ahora() - inicio_; }

private:
    // Reads the calling thread's CPU clock and folds it into nanoseconds: 2 s and 500 ns give 2
    // 000 000 500.
    static qint64 ahora()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    // Set on construction, so nsecsElapsed already measures from then even before any restart.
    qint64 inicio_ = ahora();
};

// Holds samples in microseconds. mediana and p95 sort the samples in place, which is why they are
// not const, and all three return 0 when nothing was added.
struct Tiempos {
    std::vector<double> us;
    // A sample of 1500 ns is stored as 1.5 µs.
    void anadir(qint64 ns) { us.push_back(static_cast<double>(ns) / 1000.0); }
    double mediana()
    {
        std::sort(us.begin(), us.end());
        // Index size/2 is the middle of an odd count and the upper middle of an even one.
        return us.empty() ? 0 : us[us.size() / 2];
    }
    double p95()
    {
        std::sort(us.begin(), us.end());
        // Index size·95/100 is rounded down: 200 samples give index 190, and 10 samples give index
        // 9, the largest.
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

// One corpus message, parsed once, with its true label and the fold it was dealt to.
struct Mensaje {
    TDatosEmail datos;
    bool spam = false;
    int pliegue = 0;
};

// A score kept with the message's true label and its subject, which only --detalle prints.
struct Juzgado {
    ResultadoPuntuacion r;
    bool spam = false;
    QString asunto;
};

struct Cuenta {
    int spam = 0, correcto = 0, spamCogido = 0, correctoMal = 0, dudosoSpam = 0, dudosoCorrecto = 0, spamBorrable = 0,
        correctoBorrable = 0;
    // The percentages are guarded against division by zero: with no spam, cogido is 0, and 480
    // caught of 500 gives 96.0.
    double cogido() const { return 100.0 * spamCogido / std::max(spam, 1); }
    double mal() const { return 100.0 * correctoMal / std::max(correcto, 1); }
};

// Each verdict is spam (probability·100 at or above umbralSpam), unsure (below it but at or above
// the configured unsure threshold) or neither. Deletable is counted only among those judged spam,
// and every count goes to the spam or the good side by the true label. A probability of 0.9995 is
// 99.95, so it is spam at a threshold of 99.9 but not at 99.99.
Cuenta contar(const std::vector<Juzgado>& juzgados, double umbralSpam)
{
    Cuenta c;
    for (const Juzgado& j : juzgados) {
        const double p = j.r.probabilidad * 100.0;
        const bool spam = p >= umbralSpam;
        const bool dudoso = !spam && p >= configuracion.puntuacionUmbralDudoso;
        const bool borrable = spam && evidenciaParaEliminar(j.r);
        if (j.spam) {
            ++c.spam;
            c.spamCogido += spam;
            c.dudosoSpam += dudoso;
            c.spamBorrable += borrable;
        } else {
            ++c.correcto;
            c.correctoMal += spam;
            c.dudosoCorrecto += dudoso;
            c.correctoBorrable += borrable;
        }
    }
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Finds the first occurrence of a flag and returns the argument after it. A missing flag, or a
    // flag in last place, gives the default.
    const auto opcion = [&](const char* nombre, const QString& defecto) {
        const qsizetype i = args.indexOf(QString::fromLatin1(nombre));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : defecto;
    };
    const QString ruta = opcion("--corpus", {});
    if (ruta.isEmpty()) {
        std::fprintf(stderr, "usage: bench_puntuacion --corpus DIR [--pliegues 5] [--barajado N] [--detalle]\n");
        // Without a corpus the program stops with status 64 before reading anything.
        return 64;
    }
    // At least two folds: "--pliegues 1", or a value that is not a number, gives 2.
    const int k = std::max(2, opcion("--pliegues", QStringLiteral("5")).toInt());
    // The seed is 0 when absent or not a number, and only a nonzero seed is mentioned in the
    // summary line.
    const quint32 barajado = opcion("--barajado", QStringLiteral("0")).toUInt();
    const bool detalle = args.contains(QStringLiteral("--detalle"));

    QElapsedTimer reloj;
    reloj.start();
    std::vector<Mensaje> corpus;
    // Each message is parsed once here and the parse is reused by every fold, so the timings below
    // leave parsing out.
    for (MensajeCorpus& m : leerCorpusEnPliegues(QDir(ruta), k, barajado))
        corpus.push_back({datosDeMensaje(m.bytes), m.spam, m.pliegue});
    const auto spamTotal = std::count_if(corpus.begin(), corpus.end(), [](const Mensaje& m) { return m.spam; });
    std::printf("corpus read and parsed: %lld spam + %lld good, %d folds%s, %.1f s\n", static_cast<long long>(spamTotal),
        static_cast<long long>(corpus.size()) - static_cast<long long>(spamTotal), k,
        barajado ? qPrintable(QStringLiteral(" (dealt with seed %1)").arg(barajado)) : "",
        static_cast<double>(reloj.elapsed()) / 1000.0);

    RelojCPU cpu;
    Tiempos aprender;
    Tiempos aprenderLote;
    Tiempos otraVez;
    Tiempos tokens;
    Tiempos puntuar;
    double numeroTokens = 0;
    // One list of judgements per fold, filled only from that fold's held-out messages.
    std::vector<std::vector<Juzgado>> pliegues(static_cast<size_t>(k));

    for (int f = 0; f < k; ++f) {
        // Each fold gets a fresh SQLite database in a temporary folder, so nothing learnt for one
        // fold reaches another. The folder goes away when the iteration ends.
        QTemporaryDir carpeta;
        Tmd datos;
        md = &datos;
        datos.abrirSQLite(carpeta.filePath(QStringLiteral("velmoran.db")));
        // Spam and good mail interleaved as a user would teach them; in the first fold the
        // first 500 commit each by itself, the rest go in transactions of 100 (as the learning
        // commands and a check that writes a message in one transaction do).
        std::vector<const Mensaje*> spam;
        // The training set is every message not dealt to fold f, split by label.
        std::vector<const Mensaje*> correcto;
        for (const Mensaje& m : corpus)
            if (m.pliegue != f)
                (m.spam ? spam : correcto).push_back(&m);
        size_t s = 0;
        size_t c = 0;
        size_t n = 0;
        const size_t solos = f == 0 ? 500 : 0;
        bool abierta = false;
        while (s < spam.size() || c < correcto.size()) {
            // Takes spam while its share used so far, s/spam.size(), is not ahead of
            // c/correcto.size(); the comparison is cross-multiplied to avoid division. Once one
            // side is used up, the other runs on alone. With 2 spam and 4 good the order is spam,
            // good, good, spam, good, good.
            const bool esSpam = s < spam.size() && (c >= correcto.size() || s * correcto.size() <= c * spam.size());
            const Mensaje& m = esSpam ? *spam[s++] : *correcto[c++];
            // Messages from number solos on are learnt inside transactions, and a transaction
            // opens at the first message of each batch.
            const bool enLote = n >= solos;
            if (enLote && !abierta) {
                datos.bd().transaction();
                abierta = true;
            }
            cpu.restart();
            aprenderPuntuacionOLanzar(m.datos, esSpam);
            (enLote ? aprenderLote : aprender).anadir(cpu.nsecsElapsed());
            ++n;
            // Commits after each hundredth batched message counted from solos, or after the very
            // last message; in fold 0 that is after messages 600, 700 and so on. n is at least
            // solos whenever a transaction is open, so the subtraction never wraps.
            if (abierta && ((n - solos) % 100 == 0 || (s == spam.size() && c == correcto.size()))) {
                cpu.restart();
                datos.bd().commit();
                abierta = false;
                // The commit's cost is added to the sample of the batch's last message, so the
                // mean carries it while the other 99 samples do not.
                aprenderLote.us.back() += static_cast<double>(cpu.nsecsElapsed()) / 1000.0;
            }
        }
        if (f == 0) {
            // Learning one again on the same side: a look-up and nothing else.
            for (size_t i = 0; i < 200 && i < correcto.size(); ++i) {
                // Only fold 0 does this, for up to 200 good messages that were just learnt as
                // good.
                cpu.restart();
                aprenderPuntuacionOLanzar(correcto[i]->datos, false);
                otraVez.anadir(cpu.nsecsElapsed());
            }
        }
        for (const Mensaje& m : corpus) {
            if (m.pliegue != f)
                continue;
            // Tokens are timed apart from the score and only in fold 0. The "of which tokens" row
            // is therefore a sample of its own, not a part subtracted from the scoring time.
            if (f == 0) {
                cpu.restart();
                numeroTokens += static_cast<double>(tokensMensaje(m.datos).size());
                tokens.anadir(cpu.nsecsElapsed());
            }
            cpu.restart();
            const std::optional<ResultadoPuntuacion> r = calcularPuntuacion(m.datos);
            puntuar.anadir(cpu.nsecsElapsed());
            // A message with no score keeps a default-constructed ResultadoPuntuacion, so it still
            // counts in the fold's totals.
            pliegues[static_cast<size_t>(f)].push_back({r.value_or(ResultadoPuntuacion{}), m.spam, m.datos.ASUNTO});
        }
        // The database is closed before carpeta, which holds its file, is destroyed at the end of
        // the iteration.
        datos.cerrar();
        md = nullptr;
        std::fprintf(stderr, "fold %d done\n", f + 1);
    }

    std::printf("\nper message (microseconds of CPU)  median     p95    mean\n");
    // mediana and p95 sort the samples; media sums them, so the order of these calls does not
    // change any figure.
    std::printf("learn (new, own commit)     %8.0f %7.0f %7.0f\n", aprender.mediana(), aprender.p95(), aprender.media());
    std::printf("learn (new, 100 a commit)   %8.0f %7.0f %7.0f\n", aprenderLote.mediana(), aprenderLote.p95(), aprenderLote.media());
    std::printf("learn (already learnt)      %8.0f %7.0f %7.0f\n", otraVez.mediana(), otraVez.p95(), otraVez.media());
    std::printf("score (one look-up)         %8.0f %7.0f %7.0f\n", puntuar.mediana(), puntuar.p95(), puntuar.media());
    std::printf("  of which tokens           %8.0f %7.0f %7.0f\n", tokens.mediana(), tokens.p95(), tokens.media());
    // The average is over the messages of fold 0, the only ones tokenised; max guards against a
    // fold 0 with no messages.
    std::printf("tokens per message: %.0f on average (at most %d)\n",
        numeroTokens / static_cast<double>(std::max<size_t>(1, tokens.us.size())), limiteTokens);

    const double umbral = configuracion.puntuacionUmbralSpam;
    std::printf("\nat the default thresholds (unsure from %g %%, spam from %g %%); deletable: what the evidence would\n"
                "let \"Eliminar por puntuación\" delete\n\n",
        configuracion.puntuacionUmbralDudoso, umbral);
    std::printf("fold  spam caught          good judged spam    unsure spam  unsure good  deletable spam  deletable good\n");
    // suma adds the counts, so its percentages weigh each message equally rather than averaging
    // the folds' percentages. peorMal starts at 0 and peorCogido at 100, so the first fold
    // replaces both.
    Cuenta suma;
    double peorMal = 0;
    double peorCogido = 100;
    for (int f = 0; f < k; ++f) {
        const Cuenta c = contar(pliegues[static_cast<size_t>(f)], umbral);
        std::printf("%4d  %4d/%d %5.1f %%   %3d/%d %5.2f %%   %11d  %11d  %14d  %14d\n", f + 1, c.spamCogido, c.spam, c.cogido(),
            c.correctoMal, c.correcto, c.mal(), c.dudosoSpam, c.dudosoCorrecto, c.spamBorrable, c.correctoBorrable);
        peorMal = std::max(peorMal, c.mal());
        peorCogido = std::min(peorCogido, c.cogido());
        suma.spam += c.spam;
        suma.correcto += c.correcto;
        suma.spamCogido += c.spamCogido;
        suma.correctoMal += c.correctoMal;
        suma.dudosoSpam += c.dudosoSpam;
        suma.dudosoCorrecto += c.dudosoCorrecto;
        suma.spamBorrable += c.spamBorrable;
        suma.correctoBorrable += c.correctoBorrable;
    }
    std::printf(" all  %4d/%d %5.1f %%   %3d/%d %5.2f %%   %11d  %11d  %14d  %14d\n", suma.spamCogido, suma.spam, suma.cogido(),
        suma.correctoMal, suma.correcto, suma.mal(), suma.dudosoSpam, suma.dudosoCorrecto, suma.spamBorrable,
        suma.correctoBorrable);
    std::printf("worst fold: spam caught %.1f %%, good judged spam %.2f %%\n", peorCogido, peorMal);

    std::printf("\nspam threshold   spam caught (mean, worst)   good judged spam (mean, worst)\n");
    // Replays the stored scores at each threshold without scoring again. The "mean" columns come
    // from counts pooled over all folds, and the worst columns from the single worst fold.
    for (double u : {90.0, 95.0, 99.0, 99.5, 99.7, 99.9, 99.95, 99.99}) {
        Cuenta t;
        double peorM = 0;
        double peorC = 100;
        for (const auto& p : pliegues) {
            const Cuenta c = contar(p, u);
            t.spam += c.spam;
            t.correcto += c.correcto;
            t.spamCogido += c.spamCogido;
            t.correctoMal += c.correctoMal;
            peorM = std::max(peorM, c.mal());
            peorC = std::min(peorC, c.cogido());
        }
        std::printf("%7.2f %%        %5.1f %%  %5.1f %%            %5.2f %%  %5.2f %%\n", u, t.cogido(), peorC, t.mal(), peorM);
    }

    if (detalle) {
        std::printf("\ngood mail that scored highest, per fold: probability, spam and good evidence, tokens, subject\n");
        for (int f = 0; f < k; ++f) {
            std::vector<Juzgado> correctos;
            for (const Juzgado& j : pliegues[static_cast<size_t>(f)])
                if (!j.spam)
                    correctos.push_back(j);
            // Orders a fold's good mail by spam evidence minus good evidence, largest first, which
            // need not match the order of the printed probability. It prints up to six messages a
            // fold, with subjects cut to 60 characters.
            std::sort(correctos.begin(), correctos.end(), [](const Juzgado& a, const Juzgado& b) {
                return a.r.evidenciaSpam - a.r.evidenciaCorrecto > b.r.evidenciaSpam - b.r.evidenciaCorrecto;
            });
            for (size_t i = 0; i < std::min<size_t>(6, correctos.size()); ++i) {
                const ResultadoPuntuacion& r = correctos[i].r;
                std::printf("%d  %9.5f %%  %7.1f  %7.1f  %3d  %s\n", f + 1, r.probabilidad * 100, r.evidenciaSpam, r.evidenciaCorrecto,
                    r.significativos, qPrintable(correctos[i].asunto.left(60)));
            }
        }
        // The weakest spam that the evidence would delete, to see the margin left.
        double menor = 1e9;
        // menor stays at 1e9 when no spam in any fold is deletable.
        for (const auto& p : pliegues)
            for (const Juzgado& j : p)
                if (j.spam && evidenciaParaEliminar(j.r))
                    menor = std::min(menor, j.r.evidenciaSpam - j.r.evidenciaCorrecto);
        std::printf("smallest margin of a deletable spam: %.1f\n", menor);
    }
    return 0;
}
