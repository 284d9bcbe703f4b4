#pragma once
// @short The public spam corpus the score benchmarks read: its messages as a mailbox holds them.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>

inline constexpr qsizetype todoElCorpus = 1000000;

// Messages desde..desde+cuantos of a corpus folder, in name order. The corpus keeps each
// message's mbox "From " line: it is dropped, as a mailbox would.
inline QList<QByteArray> leerCorpus(const QString& carpeta, qsizetype desde, qsizetype cuantos)
{
    const QDir dir(carpeta);
    const QStringList ficheros = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    QList<QByteArray> r;
    for (qsizetype i = desde; i < std::min(ficheros.size(), desde + cuantos); ++i) {
        QFile f(dir.filePath(ficheros[i]));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = f.readAll();
        if (bytes.startsWith("From "))
            bytes.remove(0, bytes.indexOf('\n') + 1);
        r << bytes;
    }
    // A folder with fewer says so, unless the whole folder was asked for.
    if (r.size() < cuantos && cuantos < todoElCorpus)
        std::fprintf(stderr, "%s: %lld messages, %lld wanted\n", qPrintable(carpeta), static_cast<long long>(r.size()),
            static_cast<long long>(cuantos));
    return r;
}

#include <random>
#include <vector>

struct MensajeCorpus {
    QByteArray bytes;
    bool spam = false;
    int pliegue = 0;
};

// The whole corpus, each message in one of k folds for a cross-validation. Each folder's
// messages are dealt to the folds in turn, so every fold gets its share of each kind of mail
// (the hard good mail included); in name order, or shuffled by `barajado` when it is not 0,
// which gives another assignment of the same messages.
inline std::vector<MensajeCorpus> leerCorpusEnPliegues(const QDir& corpus, int k, quint32 barajado = 0)
{
    std::vector<MensajeCorpus> r;
    const std::pair<const char*, bool> carpetas[] = {
        {"spam-1", true}, {"spam-2", true}, {"easy-ham-1", false}, {"easy-ham-2", false}, {"hard-ham-1", false}};
    for (const auto& [carpeta, spam] : carpetas) {
        QList<QByteArray> mensajes = leerCorpus(corpus.filePath(QString::fromLatin1(carpeta)), 0, todoElCorpus);
        if (barajado != 0) {
            std::mt19937 azar(barajado);
            std::shuffle(mensajes.begin(), mensajes.end(), azar);
        }
        for (qsizetype i = 0; i < mensajes.size(); ++i)
            r.push_back({mensajes[i], spam, static_cast<int>(i % k)});
    }
    return r;
}
