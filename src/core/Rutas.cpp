#include "core/Rutas.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
QString& rutaForzada()
{
    static QString ruta;
    return ruta;
}
}

namespace Rutas {

QString ejecutable()
{
    if (!rutaForzada().isEmpty())
        return rutaForzada();
    return QCoreApplication::applicationFilePath();
}

void establecerEjecutable(const QString& ruta)
{
    rutaForzada() = ruta;
}

QString carpeta()
{
    return QFileInfo(ejecutable()).absolutePath() + QLatin1Char('/');
}

QString ficheroIni()
{
    const QFileInfo info(ejecutable());
    const QString nombre = info.fileName();
    const qsizetype punto = nombre.lastIndexOf(QLatin1Char('.'));
    const QString base = punto > 0 ? nombre.left(punto) : nombre;
    return info.absolutePath() + QLatin1Char('/') + base + QStringLiteral(".INI");
}

QString ficheroBDLocal()
{
    return ejecutable() + QStringLiteral(".db");
}

}
