#include "core/Rutas.h"

#include "core/Errores.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString nombreCarpeta = QStringLiteral("velmoran");

QString& rutaForzada()
{
    static QString ruta;
    return ruta;
}

std::function<bool(const QString&)>& comprobacionForzada()
{
    static std::function<bool(const QString&)> comprobacion;
    return comprobacion;
}

bool escribible(const QString& carpeta)
{
    if (comprobacionForzada())
        return comprobacionForzada()(carpeta);
    // The real user's right to create files there, as the kernel answers it.
    return ::access(QFile::encodeName(carpeta).constData(), W_OK | X_OK) == 0;
}

// The file system's hierarchy keeps programs under /usr and writes nothing there while
// they run: an administrator running an installed copy gets folders of their own too.
bool carpetaDeProgramasDelSistema(const QString& carpeta)
{
    for (const char* raiz : {"/usr", "/bin", "/sbin"}) {
        const QString r = QLatin1String(raiz);
        if (carpeta == r || carpeta.startsWith(r + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString carpetaDelEjecutable()
{
    return QDir::cleanPath(QFileInfo(Rutas::ejecutable()).absolutePath());
}

// "velmoran" for ".../velmoran" and ".../velmoran.exe": the settings file's base name.
QString nombreBase()
{
    const QString nombre = QFileInfo(Rutas::ejecutable()).fileName();
    const qsizetype punto = nombre.lastIndexOf(QLatin1Char('.'));
    return punto > 0 ? nombre.left(punto) : nombre;
}

// A base directory of the user's: the variable when it holds an absolute path (a relative
// one is ignored, as the base-directory rules say), else the default under the home folder.
QString carpetaUsuario(const char* variable, const QString& defecto)
{
    const QString valor = QFile::decodeName(qgetenv(variable));
    const QString base = QDir::isAbsolutePath(valor) ? valor : QDir::homePath() + QLatin1Char('/') + defecto;
    return QDir::cleanPath(base) + QLatin1Char('/') + nombreCarpeta + QLatin1Char('/');
}

QString carpetaConfiguracionUsuario()
{
    return carpetaUsuario("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString carpetaDatosUsuario()
{
    return carpetaUsuario("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

// Each missing folder of the path, parents included, made for its owner only.
void crearCarpeta(const QString& ruta)
{
    const QString limpia = QDir::cleanPath(ruta);
    qsizetype desde = 1;
    while (desde <= limpia.size()) {
        qsizetype barra = limpia.indexOf(QLatin1Char('/'), desde);
        if (barra < 0)
            barra = limpia.size();
        const QString parte = limpia.left(barra);
        desde = barra + 1;
        if (QFileInfo(parte).isDir())
            continue;
        if (::mkdir(QFile::encodeName(parte).constData(), 0700) == 0)
            continue;
        const int error = errno;
        if (error == EEXIST && QFileInfo(parte).isDir())
            continue; // made by someone else meanwhile
        const QString motivo = error == EEXIST ? QStringLiteral("hay un fichero con ese nombre")
                                               : QString::fromLocal8Bit(std::strerror(error));
        throw ErrorFichero(QStringLiteral("No se puede crear la carpeta %1: %2").arg(QDir::toNativeSeparators(parte), motivo));
    }
}

} // namespace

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

void establecerComprobacionEscritura(std::function<bool(const QString&)> comprobacion)
{
    comprobacionForzada() = std::move(comprobacion);
}

QString carpetaEjecutable()
{
    return QFileInfo(ejecutable()).absolutePath() + QLatin1Char('/');
}

bool instalado()
{
    const QString carpeta = carpetaDelEjecutable();
    const QString canonica = QFileInfo(carpeta).canonicalFilePath();
    if (carpetaDeProgramasDelSistema(carpeta) || carpetaDeProgramasDelSistema(canonica))
        return true;
    // A folder that is not there decides nothing: the files are looked for beside the
    // executable, and what cannot be written there says so with its path.
    if (canonica.isEmpty())
        return false;
    return !escribible(carpeta);
}

QString carpeta()
{
    return instalado() ? carpetaDatosUsuario() : carpetaEjecutable();
}

QString ficheroIni()
{
    const QString nombre = nombreBase() + QStringLiteral(".INI");
    return (instalado() ? carpetaConfiguracionUsuario() : carpetaEjecutable()) + nombre;
}

QString ficheroIniAdministrador()
{
    if (!instalado())
        return {};
    return carpetaEjecutable() + nombreBase() + QStringLiteral(".INI");
}

QString ficheroBDLocal()
{
    return carpeta() + QFileInfo(ejecutable()).fileName() + QStringLiteral(".db");
}

bool esFicheroBDLocal(const QString& ruta)
{
    if (ruta.isEmpty())
        return false;
    const QFileInfo elegido(ruta);
    const QString canonica = elegido.canonicalFilePath();
    const QString base = ficheroBDLocal();
    for (const QString& sufijo : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        const QFileInfo f(base + sufijo);
        if (QDir::cleanPath(elegido.absoluteFilePath()) == QDir::cleanPath(f.absoluteFilePath()))
            return true;
        if (!canonica.isEmpty() && canonica == f.canonicalFilePath())
            return true;
    }
    return false;
}

bool esCarpetaBDLocal(const QString& carpeta)
{
    const QString propia = QFileInfo(ficheroBDLocal()).absolutePath();
    if (QDir::cleanPath(QFileInfo(carpeta).absoluteFilePath()) == QDir::cleanPath(propia))
        return true;
    const QString canonica = QFileInfo(carpeta).canonicalFilePath();
    return !canonica.isEmpty() && canonica == QFileInfo(propia).canonicalFilePath();
}

QString ficheroAviso()
{
    for (const QString& c : {carpeta(), carpetaEjecutable()}) {
        const QString ruta = c + QStringLiteral("aviso.wav");
        if (QFileInfo(ruta).isFile())
            return ruta;
    }
    return {};
}

void crearCarpetas()
{
    if (!instalado())
        return;
    crearCarpeta(carpetaConfiguracionUsuario());
    crearCarpeta(carpetaDatosUsuario());
}

QString descripcion()
{
    QStringList lineas{QStringLiteral("Ajustes: ") + QDir::toNativeSeparators(ficheroIni())};
    const QString administrador = ficheroIniAdministrador();
    if (!administrador.isEmpty() && QFileInfo::exists(administrador))
        lineas << QStringLiteral("Ajustes por omisión (del administrador, solo se leen): ")
                + QDir::toNativeSeparators(administrador);
    lineas << QStringLiteral("Datos (base de datos, Papelera, Adjuntos): ") + QDir::toNativeSeparators(carpeta());
    return lineas.join(QLatin1Char('\n'));
}

} // namespace Rutas
