// The learned score through the path a user takes, as a k-fold cross-validation over the
// whole public corpus: for each fold, the other folds are taught with `velmoran
// --aprender-spam` and `--aprender-correcto`, and the fold's unseen mail waits in a Dovecot
// mailbox that `velmoran --comprobar` checks with the program's default settings and
// "Eliminar Spam" on. A second check of the same mailbox with the same learnt database also
// has "Eliminar por puntuación" on. Beside it, when installed, a Bayesian filter of the
// system (bogofilter) learns and judges the same messages. Prints figures per fold; never
// fails on a time.
//
//   bench_puntuacion_real --corpus DIR [--pliegues 5] [--barajado N] [--medir N] [--desde F]
//                                        (bench/puntuacion.sh --real fetches DIR)
// --medir N runs only N folds (each fold is several minutes of a busy machine), from fold
// --desde F (1 by default).
#include "Corpus.h"
#include "core/Configuracion.h"
#include "db/Tmd.h"
#include "support/ServidorDovecot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Writes each message to its own file under carpeta, named by its position in five zero-padded
// digits (message 7 becomes 00007.eml). It returns the full paths in the same order as mensajes,
// so the list lines up one to one with the input. The width of 5 is a minimum, so from 100000 on
// the names get longer.
QStringList escribirCarpeta(const QString& carpeta, const std::vector<const MensajeCorpus*>& mensajes)
{
    QDir().mkpath(carpeta);
    QStringList ficheros;
    for (size_t i = 0; i < mensajes.size(); ++i) {
        QFile f(carpeta + QStringLiteral("/%1.eml").arg(i, 5, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
        f.write(mensajes[i]->bytes);
        ficheros << f.fileName();
    }
    return ficheros;
}

// Runs a program to its end with no time limit and returns its standard output; standard error is
// kept apart and dropped. The write channel is closed even with no input, so a program reading
// stdin sees its end. When estado is given it gets the exit code, or -1 if the program crashed.
QByteArray ejecutar(const QString& programa, const QStringList& argumentos, const QByteArray& entrada = {}, int* estado = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(programa, argumentos);
    if (!entrada.isEmpty())
        p.write(entrada);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (estado)
        *estado = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

// Holds the counts of one check. The deleted counts come from the ELIMINADO column and stay 0 for
// bogofilter.
struct Resultado {
    int spamCogido = 0;
    int spam = 0;
    int correctoMal = 0;
    int correcto = 0;
    int correctoBorrado = 0;
    int spamBorrado = 0;
    // With no spam, cogido is 0 rather than a division by zero; 95 caught of 100 gives 95.0.
    double cogido() const { return 100.0 * spamCogido / std::max(spam, 1); }
    double mal() const { return 100.0 * correctoMal / std::max(correcto, 1); }
};

// Prints one row. When borrados is false the deleted column shows "-", since bogofilter deletes
// nothing. The flush shows each row as soon as it is ready, because a fold takes minutes.
void fila(const QString& quien, const Resultado& r, bool borrados)
{
    std::printf("%-40s %4d/%d %5.1f %%   %3d/%d %5.2f %%   %s\n", qPrintable(quien), r.spamCogido, r.spam, r.cogido(), r.correctoMal,
        r.correcto, r.mal(),
        borrados ? qPrintable(QStringLiteral("%1 (spam deleted: %2)").arg(r.correctoBorrado).arg(r.spamBorrado)) : "-");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto opcion = [&](const char* nombre, const QString& defecto) {
        const qsizetype i = args.indexOf(QString::fromLatin1(nombre));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : defecto;
    };
    const QString ruta = opcion("--corpus", {});
    if (ruta.isEmpty()) {
        std::fprintf(stderr, "usage: bench_puntuacion_real --corpus DIR [--pliegues 5] [--barajado N] [--medir N] [--desde F]\n");
        return 64;
    }
    const int k = std::max(2, opcion("--pliegues", QStringLiteral("5")).toInt());
    const quint32 barajado = opcion("--barajado", QStringLiteral("0")).toUInt();
    // Clamps --desde to 1..k and then turns it into a zero-based fold index: with k = 5, --desde 9
    // becomes 4, the last fold.
    const int desde = std::clamp(opcion("--desde", QStringLiteral("1")).toInt(), 1, k) - 1;
    // Runs no more folds than remain from desde: with k = 5 and --desde 4, --medir 5 runs 2 folds,
    // folds 4 and 5.
    const int medidos = std::clamp(opcion("--medir", QString::number(k)).toInt(), 1, k - desde);
    const std::vector<MensajeCorpus> corpus = leerCorpusEnPliegues(QDir(ruta), k, barajado);
    // Empty when bogofilter is not on the PATH, which leaves the comparison out of every fold and
    // out of the goals.
    const QString bogofilter = QStandardPaths::findExecutable(QStringLiteral("bogofilter"));

    QTemporaryDir raiz;
    ServidorDovecot& dovecot = ServidorDovecot::instancia();
    std::printf("%d-fold cross-validation over %zu messages; each fold: learn the others with the commands, judge the fold "
                "with --comprobar\n\n",
        k, corpus.size());
    std::printf("%-40s %-20s   %-20s   %s\n", "", "spam caught", "good judged spam", "good deleted");

    // One workstation folder per run: the program, its settings, its database.
    const auto puesto = [&](const QString& carpeta, const QByteArray& ajustes) {
        // Each workstation gets a copy of the program and a velmoran.INI with "Eliminar Spam" on
        // and Dovecot's certificate file. ajustes is appended last, so it can add sections such as
        // [Puntuación].
        QDir().mkpath(carpeta);
        const QString programa = carpeta + QStringLiteral("/velmoran");
        QFile::copy(QStringLiteral(VELMORAN_EJECUTABLE), programa);
        QFile ini(carpeta + QStringLiteral("/velmoran.INI"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[Spam]\nEliminar Spam=1\n[Opciones generales]\nCertificados de confianza=" + dovecot.ficheroCertificados().toUtf8()
            + "\n" + ajustes);
        return programa;
    };
    // Checks a new mailbox of the fold's mail and reads the verdicts from recibidos.
    const auto comprobar = [&](const QString& carpeta, const std::vector<const MensajeCorpus*>& juzgar, double* segundos) {
        // The mailbox holds the messages in juzgar's order, and the verdicts are matched back by
        // that order below.
        QList<QByteArray> buzon;
        for (const MensajeCorpus* m : juzgar)
            buzon << m->bytes;
        const QString clave = QStringLiteral("clave-puntuacion-1");
        const QString usuario = dovecot.crearBuzon(clave, buzon);
        {
            // The account is added straight to the workstation's SQLite database, which is closed
            // again before the program runs on it.
            Tmd datos;
            md = &datos;
            datos.abrirSQLite(carpeta + QStringLiteral("/velmoran.db"));
            datos.tCuentas.insertar({{QStringLiteral("EMAIL"), usuario + QStringLiteral("@local")},
                {QStringLiteral("POP3"), dovecot.servidor()}, {QStringLiteral("USUARIO"), usuario},
                {QStringLiteral("CONTRASENA"), clave}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
            datos.cerrar();
            md = nullptr;
        }
        QElapsedTimer reloj;
        reloj.start();
        // Only the check itself is timed, not creating the mailbox or inserting the account.
        ejecutar(carpeta + QStringLiteral("/velmoran"), {QStringLiteral("--comprobar")});
        *segundos = static_cast<double>(reloj.elapsed()) / 1000.0;
        Resultado r;
        // Totals come from what was sent, not from what recibidos holds. A message the check did
        // not record therefore counts as neither caught nor misjudged.
        for (const MensajeCorpus* m : juzgar)
            ++(m->spam ? r.spam : r.correcto);
        Tmd datos;
        md = &datos;
        datos.abrirSQLite(carpeta + QStringLiteral("/velmoran.db"));
        {
            // The query lives in its own block so it is gone before cerrar closes the connection.
            QSqlQuery q = datos.consultar(QStringLiteral("select NUMERO, SPAM, ELIMINADO from recibidos"));
            while (q.next()) {
                // NUMERO is the one-based position in the mailbox, so NUMERO 1 pairs with
                // juzgar[0]. Numbers outside the mailbox are skipped.
                const qsizetype n = q.value(0).toLongLong() - 1;
                if (n < 0 || n >= static_cast<qsizetype>(juzgar.size()))
                    continue;
                // Only "S" counts as yes in either column.
                const bool spam = q.value(1).toString() == QStringLiteral("S");
                const bool borrado = q.value(2).toString() == QStringLiteral("S");
                if (juzgar[static_cast<size_t>(n)]->spam) {
                    r.spamCogido += spam;
                    r.spamBorrado += borrado;
                } else {
                    r.correctoMal += spam;
                    r.correctoBorrado += borrado;
                }
            }
        }
        datos.cerrar();
        md = nullptr;
        return r;
    };

    Resultado suma;
    Resultado sumaBorrar;
    Resultado sumaPar;
    double peorMal = 0;
    int peorBorrados = 0;
    int plieguesSuperados = 0;
    for (int f = desde; f < desde + medidos; ++f) {
        std::vector<const MensajeCorpus*> spam;
        std::vector<const MensajeCorpus*> correcto;
        std::vector<const MensajeCorpus*> juzgar;
        for (const MensajeCorpus& m : corpus)
            if (m.pliegue != f)
                (m.spam ? spam : correcto).push_back(&m);
        // Spam and good mail mixed as they arrive.
        {
            std::vector<const MensajeCorpus*> s;
            std::vector<const MensajeCorpus*> c;
            for (const MensajeCorpus& m : corpus)
                if (m.pliegue == f)
                    (m.spam ? s : c).push_back(&m);
            size_t i = 0;
            size_t j = 0;
            // Interleaves the fold's own mail the same way as the training order: spam is taken
            // while i·c.size() ≤ j·s.size(), so 2 spam and 4 good come as spam, good, good, spam,
            // good, good.
            while (i < s.size() || j < c.size())
                juzgar.push_back(i < s.size() && (j >= c.size() || i * c.size() <= j * s.size()) ? s[i++] : c[j++]);
        }
        const QString pliegue = raiz.filePath(QStringLiteral("pliegue-%1").arg(f + 1));
        const QString carpetaSpam = pliegue + QStringLiteral("/aprender-spam");
        const QString carpetaCorrecto = pliegue + QStringLiteral("/aprender-correcto");
        escribirCarpeta(carpetaSpam, spam);
        escribirCarpeta(carpetaCorrecto, correcto);
        // Writes the fold's mail to disk, where it is used only to give bogofilter file names in
        // juzgar's order.
        const QStringList ficherosJuzgar = escribirCarpeta(pliegue + QStringLiteral("/juzgar"), juzgar);

        // The default settings: the score marks spam, never deletes it alone.
        const QString defecto = pliegue + QStringLiteral("/defecto");
        const QString programa = puesto(defecto, {});
        QElapsedTimer reloj;
        reloj.start();
        // Spam is taught before good mail, and the time covers both commands together.
        ejecutar(programa, {QStringLiteral("--aprender-spam"), carpetaSpam});
        ejecutar(programa, {QStringLiteral("--aprender-correcto"), carpetaCorrecto});
        const double aprender = static_cast<double>(reloj.elapsed()) / 1000.0;
        // The same learnt database, with deletion by score chosen.
        const QString borrar = pliegue + QStringLiteral("/eliminar-por-puntuacion");
        // A second workstation with deletion by score switched on. Its return value is not needed,
        // since comprobar finds the program by its folder.
        puesto(borrar, "[Puntuación]\nEliminar por puntuación=1\n");
        // The learnt database is copied before either check. Both checks therefore start from the
        // same learning, and the copy holds no account or verdicts from the first check.
        QFile::copy(defecto + QStringLiteral("/velmoran.db"), borrar + QStringLiteral("/velmoran.db"));

        double segundos = 0;
        double segundosBorrar = 0;
        const Resultado r = comprobar(defecto, juzgar, &segundos);
        const Resultado rb = comprobar(borrar, juzgar, &segundosBorrar);
        std::printf("fold %d: learn %zu spam + %zu good (%.1f s), judge %d spam + %d good\n", f + 1, spam.size(), correcto.size(),
            aprender, r.spam, r.correcto);
        fila(QStringLiteral("  Velmoran, default settings"), r, true);
        fila(QStringLiteral("  Velmoran, \"Eliminar por puntuación\""), rb, true);

        Resultado par;
        if (!bogofilter.isEmpty()) {
            const QString base = pliegue + QStringLiteral("/bogofilter");
            QDir().mkpath(base);
            // bogofilter keeps its word lists in base: -s registers the spam folder and -n the
            // good one, each read in bulk with -B.
            ejecutar(bogofilter, {QStringLiteral("-d"), base, QStringLiteral("-s"), QStringLiteral("-B"), carpetaSpam});
            ejecutar(bogofilter, {QStringLiteral("-d"), base, QStringLiteral("-n"), QStringLiteral("-B"), carpetaCorrecto});
            // One line a message, in the order given: S spam, H good, U unsure.
            const QList<QByteArray> lineas =
                ejecutar(bogofilter, {QStringLiteral("-d"), base, QStringLiteral("-t"), QStringLiteral("-b")},
                    ficherosJuzgar.join(QLatin1Char('\n')).toUtf8() + '\n')
                    .split('\n');
            // These are the same messages as in the Velmoran checks, so the totals are taken from
            // r.
            par.spam = r.spam;
            par.correcto = r.correcto;
            // Only lines starting with S count as spam. An unsure U counts as neither, and lines
            // beyond juzgar are ignored.
            for (size_t i = 0; i < juzgar.size() && i < static_cast<size_t>(lineas.size()); ++i) {
                const bool esSpam = lineas[static_cast<qsizetype>(i)].startsWith('S');
                (juzgar[i]->spam ? par.spamCogido : par.correctoMal) += esSpam;
            }
            fila(QStringLiteral("  bogofilter (whole messages)"), par, false);
        }
        std::printf("  check of %zu: %.1f s; with deletion by score: %.1f s\n", juzgar.size(), segundos, segundosBorrar);
        // A fold meets its goals when neither run deleted any good mail and the default run judged
        // at most 0.5 % of good mail spam (with 2000 good messages, at most 10). When bogofilter
        // is present, Velmoran must also have caught at least as much spam as it did.
        const bool superado = r.correctoBorrado == 0 && rb.correctoBorrado == 0 && r.mal() <= 0.5
            && (bogofilter.isEmpty() || r.spamCogido >= par.spamCogido);
        plieguesSuperados += superado;
        // Adds this fold's three results into their totals through pointer pairs. Without
        // bogofilter, par stays all zeros, and so does sumaPar.
        for (auto [total, parte] : {std::pair<Resultado*, const Resultado*>{&suma, &r}, std::pair<Resultado*, const Resultado*>{&sumaBorrar, &rb},
                 std::pair<Resultado*, const Resultado*>{&sumaPar, &par}}) {
            total->spam += parte->spam;
            total->correcto += parte->correcto;
            total->spamCogido += parte->spamCogido;
            total->correctoMal += parte->correctoMal;
            total->correctoBorrado += parte->correctoBorrado;
            total->spamBorrado += parte->spamBorrado;
        }
        // The worst misjudged rate comes from the default run, and the worst deletion count from
        // the run with deletion by score.
        peorMal = std::max(peorMal, r.mal());
        peorBorrados = std::max(peorBorrados, rb.correctoBorrado);
    }
    // The summary rows below use counts pooled over the measured folds, not a mean of the fold
    // percentages.
    std::printf("\nall %d folds measured (of %d)\n", medidos, k);
    fila(QStringLiteral("  Velmoran, default settings"), suma, true);
    fila(QStringLiteral("  Velmoran, \"Eliminar por puntuación\""), sumaBorrar, true);
    if (!bogofilter.isEmpty())
        fila(QStringLiteral("  bogofilter (whole messages)"), sumaPar, false);
    else
        std::printf("(bogofilter is not installed: apt-get install bogofilter)\n");
    std::printf("worst fold: good judged spam %.2f %%, good deleted with deletion by score %d; folds meeting every goal: %d of %d\n",
        peorMal, peorBorrados, plieguesSuperados, medidos);
    return 0;
}
