// The learned score through the path a user takes: old mail taught with `velmoran
// --aprender-spam` and `--aprender-correcto`, then `velmoran --comprobar` on a Dovecot
// mailbox of unseen mail, with the program's default settings and "Eliminar Spam" on.
// Beside it, when installed, a Bayesian filter of the system (bogofilter) learns and judges
// the same messages. Prints figures; never fails on a time.
//
//   bench_puntuacion_real --corpus DIR      (bench/puntuacion.sh --real fetches DIR)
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

#include <cstdio>
#include <vector>

namespace {

struct Mensaje {
    QByteArray bytes;
    bool spam = false;
};

void escribirCarpeta(const QString& carpeta, const QList<QByteArray>& mensajes)
{
    QDir().mkpath(carpeta);
    for (qsizetype i = 0; i < mensajes.size(); ++i) {
        QFile f(carpeta + QStringLiteral("/%1.eml").arg(i, 5, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
        f.write(mensajes[i]);
    }
}

int ejecutar(const QString& programa, const QStringList& argumentos, const QByteArray& entrada = {})
{
    QProcess p;
    p.start(programa, argumentos);
    if (!entrada.isEmpty()) {
        p.write(entrada);
    }
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void fila(const char* quien, int spamCogido, int spamTotal, int buenoMal, int buenoTotal, int buenoBorrado)
{
    std::printf("%-34s %5d/%d %5.1f %%   %4d/%d %5.2f %%   %s\n", quien, spamCogido, spamTotal,
        100.0 * spamCogido / std::max(spamTotal, 1), buenoMal, buenoTotal, 100.0 * buenoMal / std::max(buenoTotal, 1),
        buenoBorrado < 0 ? "-" : QByteArray::number(buenoBorrado).constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype i = args.indexOf(QStringLiteral("--corpus"));
    if (i < 0 || i + 1 >= args.size()) {
        std::fprintf(stderr, "usage: bench_puntuacion_real --corpus DIR\n");
        return 64;
    }
    const QDir corpus(args[i + 1]);
    // The split of the file benchmark: learn 500 spam and 1,000 good, judge 1,000 unseen
    // spam and 1,750 unseen good (250 of them the corpus's hard ones).
    const QList<QByteArray> spamAprender = leerCorpus(corpus.filePath(QStringLiteral("spam-1")), 0, 500);
    const QList<QByteArray> buenoAprender = leerCorpus(corpus.filePath(QStringLiteral("easy-ham-1")), 0, 1000);
    std::vector<Mensaje> juzgar;
    for (const QByteArray& b : leerCorpus(corpus.filePath(QStringLiteral("spam-2")), 0, 1000))
        juzgar.push_back({b, true});
    for (const QByteArray& b : leerCorpus(corpus.filePath(QStringLiteral("easy-ham-1")), 1000, 1500))
        juzgar.push_back({b, false});
    for (const QByteArray& b : leerCorpus(corpus.filePath(QStringLiteral("hard-ham-1")), 0, 250))
        juzgar.push_back({b, false});
    // Spam and good mail mixed as they arrive.
    std::vector<Mensaje> mezcla;
    {
        size_t s = 0;
        size_t b = 1000;
        while (s < 1000 || b < juzgar.size())
            mezcla.push_back((s < 1000 && (b >= juzgar.size() || s * 7 <= (b - 1000) * 4)) ? juzgar[s++] : juzgar[b++]);
    }
    int spamTotal = 0;
    for (const Mensaje& m : mezcla)
        spamTotal += m.spam ? 1 : 0;
    const int buenoTotal = static_cast<int>(mezcla.size()) - spamTotal;

    QTemporaryDir raiz;
    escribirCarpeta(raiz.filePath(QStringLiteral("aprender-spam")), spamAprender);
    escribirCarpeta(raiz.filePath(QStringLiteral("aprender-correcto")), buenoAprender);

    ServidorDovecot& dovecot = ServidorDovecot::instancia();
    const QString clave = QStringLiteral("clave-puntuacion-1");
    QList<QByteArray> buzon;
    for (const Mensaje& m : mezcla)
        buzon << m.bytes;

    std::printf("learn %lld spam + %lld good with the commands; judge %d spam + %d good with --comprobar\n\n",
        static_cast<long long>(spamAprender.size()), static_cast<long long>(buenoAprender.size()), spamTotal, buenoTotal);
    std::printf("%-34s %-18s   %-18s   %s\n", "", "spam caught", "good judged spam", "good deleted");

    // One workstation folder per run: the program, its settings, its database.
    const auto velmoran = [&](const QString& nombre, const QByteArray& ajustes) {
        const QString carpeta = raiz.filePath(nombre);
        QDir().mkpath(carpeta);
        const QString programa = carpeta + QStringLiteral("/velmoran");
        QFile::copy(QStringLiteral(VELMORAN_EJECUTABLE), programa);
        QFile ini(carpeta + QStringLiteral("/velmoran.INI"));
        ini.open(QIODevice::WriteOnly);
        // ajustes: more lines of "Opciones generales".
        ini.write("[Spam]\nEliminar Spam=1\n[Opciones generales]\nCertificados de confianza=" + dovecot.ficheroCertificados().toUtf8()
            + "\n" + ajustes);
        ini.close();
        QElapsedTimer reloj;
        reloj.start();
        ejecutar(programa, {QStringLiteral("--aprender-spam"), raiz.filePath(QStringLiteral("aprender-spam"))});
        ejecutar(programa, {QStringLiteral("--aprender-correcto"), raiz.filePath(QStringLiteral("aprender-correcto"))});
        const double aprender = static_cast<double>(reloj.elapsed()) / 1000.0;
        const QString usuario = dovecot.crearBuzon(clave, buzon);
        {
            Tmd datos;
            md = &datos;
            datos.abrirSQLite(carpeta + QStringLiteral("/velmoran.db"));
            datos.tCuentas.insertar({{QStringLiteral("EMAIL"), usuario + QStringLiteral("@local")},
                {QStringLiteral("POP3"), dovecot.servidor()}, {QStringLiteral("USUARIO"), usuario},
                {QStringLiteral("CONTRASENA"), clave}, {QStringLiteral("ACTIVA"), QStringLiteral("S")}});
            datos.cerrar();
            md = nullptr;
        }
        reloj.restart();
        const int estado = ejecutar(programa, {QStringLiteral("--comprobar")});
        const double comprobar = static_cast<double>(reloj.elapsed()) / 1000.0;
        int spamCogido = 0;
        int buenoMal = 0;
        int buenoBorrado = 0;
        {
            Tmd datos;
            md = &datos;
            datos.abrirSQLite(carpeta + QStringLiteral("/velmoran.db"));
            QSqlQuery q = datos.consultar(QStringLiteral("select NUMERO, SPAM, ELIMINADO from recibidos"));
            while (q.next()) {
                const qsizetype n = q.value(0).toLongLong() - 1;
                if (n < 0 || n >= static_cast<qsizetype>(mezcla.size()))
                    continue;
                const bool spam = q.value(1).toString() == QStringLiteral("S");
                if (mezcla[static_cast<size_t>(n)].spam)
                    spamCogido += spam ? 1 : 0;
                else {
                    buenoMal += spam ? 1 : 0;
                    buenoBorrado += q.value(2).toString() == QStringLiteral("S") ? 1 : 0;
                }
            }
            q = QSqlQuery();
            datos.cerrar();
            md = nullptr;
        }
        fila(qPrintable(nombre), spamCogido, spamTotal, buenoMal, buenoTotal, buenoBorrado);
        std::printf("%-34s learning %.1f s, check %.1f s (exit %d)\n", "", aprender, comprobar, estado);
    };
    velmoran(QStringLiteral("Velmoran, default check"), {});
    velmoran(QStringLiteral("Velmoran, \"Descargar contenido\""), "Descargar contenido=1\n");

    const QString bogofilter = QStandardPaths::findExecutable(QStringLiteral("bogofilter"));
    if (bogofilter.isEmpty()) {
        std::printf("(bogofilter is not installed: apt-get install bogofilter)\n");
        return 0;
    }
    const QString base = raiz.filePath(QStringLiteral("bogofilter"));
    QDir().mkpath(base);
    for (const QByteArray& m : spamAprender)
        ejecutar(bogofilter, {QStringLiteral("-d"), base, QStringLiteral("-s")}, m);
    for (const QByteArray& m : buenoAprender)
        ejecutar(bogofilter, {QStringLiteral("-d"), base, QStringLiteral("-n")}, m);
    int spamCogido = 0;
    int buenoMal = 0;
    for (const Mensaje& m : mezcla) {
        // 0 spam, 1 good, 2 unsure.
        const bool spam = ejecutar(bogofilter, {QStringLiteral("-d"), base}, m.bytes) == 0;
        (m.spam ? spamCogido : buenoMal) += spam ? 1 : 0;
    }
    fila("bogofilter (whole messages)", spamCogido, spamTotal, buenoMal, buenoTotal, -1);
    return 0;
}
