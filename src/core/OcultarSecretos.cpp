/*
 * Each non-empty secret yields its plain form, its UTF-8 bytes read as Latin-1, its
 * percent-encoding and that encoding with "+" for spaces; each form is then replaced with "***"
 * case-insensitively, longest first.
 */
#include "core/OcultarSecretos.h"

#include <QUrl>

#include <algorithm>

QString ocultarSecretos(QString texto, const QStringList& secretos)
{
    QStringList formas;
    for (const QString& secreto : secretos) {
        if (secreto.isEmpty())
            continue;
        const QByteArray codificado = QUrl::toPercentEncoding(secreto);
        formas << secreto << QString::fromLatin1(secreto.toUtf8()) << QString::fromLatin1(codificado)
               << QString::fromLatin1(QByteArray(codificado).replace("%20", "+"));
    }
    // The longest first: a short form must not break a longer one that holds it.
    std::sort(formas.begin(), formas.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // The sort comes before removeDuplicates, which keeps the first copy of each form, so the
    // longest-first order survives.
    formas.removeDuplicates();
    for (const QString& forma : std::as_const(formas))
        texto.replace(forma, QStringLiteral("***"), Qt::CaseInsensitive);
    return texto;
}
