#pragma once
// @short The public spam corpus the score benchmarks read: its messages as a mailbox holds them.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>

// Messages desde..desde+cuantos of a corpus folder, in name order. The corpus keeps each
// message's mbox "From " line: it is dropped, as a mailbox would. A folder with fewer says so.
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
    if (r.size() < cuantos)
        std::fprintf(stderr, "%s: %lld messages, %lld wanted\n", qPrintable(carpeta), static_cast<long long>(r.size()),
            static_cast<long long>(cuantos));
    return r;
}
