/*
 * Reads and writes a small key=value "estado" file in each shared server's folder, under the
 * folder named by VELMORAN_SERVIDORES_PRUEBA. leerEstado returns nothing unless the recorded pid
 * is still alive, so a later case restarts a dead server. escribirEstado writes the file through
 * QSaveFile, so a reader never sees it half written.
 */
#include "support/ServidoresCompartidos.h"

#include <QFile>
#include <QSaveFile>

#include <csignal>
#include <stdexcept>

namespace ServidoresCompartidos {

QString carpeta(const QString& servidor)
{
    const QString raiz = qEnvironmentVariable("VELMORAN_SERVIDORES_PRUEBA");
    // "/tmp/s" with "mariadb" gives "/tmp/s/mariadb".
    return raiz.isEmpty() ? QString() : raiz + QLatin1Char('/') + servidor;
}

QMap<QString, qint64> leerEstado(const QString& carpeta)
{
    QMap<QString, qint64> estado;
    QFile f(carpeta + QStringLiteral("/estado"));
    if (!f.open(QIODevice::ReadOnly))
        return estado;
    for (const QByteArray& linea : f.readAll().split('\n')) {
        const int igual = linea.indexOf('=');
        if (igual > 0)
            estado.insert(QString::fromUtf8(linea.left(igual)), linea.mid(igual + 1).toLongLong());
    }
    // A server that died with an earlier case is started again.
    const qint64 pid = estado.value(QStringLiteral("pid"));
    // kill with signal 0 only tests whether the process exists; a missing or zero pid also counts
    // as no server.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return {};
    return estado;
}

void escribirEstado(const QString& carpeta, const QMap<QString, qint64>& estado)
{
    QSaveFile f(carpeta + QStringLiteral("/estado"));
    QByteArray texto;
    for (auto i = estado.cbegin(); i != estado.cend(); ++i)
        texto += i.key().toUtf8() + '=' + QByteArray::number(i.value()) + '\n';
    if (!f.open(QIODevice::WriteOnly) || f.write(texto) != texto.size() || !f.commit())
        throw std::runtime_error(("cannot write " + carpeta + "/estado").toStdString());
}

} // namespace ServidoresCompartidos
