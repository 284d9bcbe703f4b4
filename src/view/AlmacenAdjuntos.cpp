/*
 * Turns attachment names from a message into plain file names and saves the parts into a
 * per-message folder under the configured attachments folder. nombreAdjuntoSeguro keeps only the
 * last path component and falls back to a numbered name when that component is unusable.
 * AlmacenAdjuntos resolves the folder once, in its constructor. guardar creates the folders
 * owner-only, refuses a message folder that is not a real directory, replaces any earlier file and
 * leaves the new one owner-only; its missing-folder warning is shown once per object, tracked by
 * avisoMostrado_.
 */
#include "view/AlmacenAdjuntos.h"

#include "check/MensajeCorreo.h"
#include "core/Dialogos.h"
#include "core/InterfazPrincipal.h"
#include "core/Rutas.h"
#include "db/RegistroSucesos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// NAME_MAX of the file systems the program runs on, in bytes of the encoded name.
constexpr qsizetype largoMaximoNombre = 255;
// Applies only to the fallback name: an extension longer than 10 characters is dropped whole, not
// cut.
constexpr qsizetype largoMaximoExtension = 10;

constexpr QFileDevice::Permissions soloPropietario = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions carpetaPropietario = soloPropietario | QFileDevice::ExeOwner;

bool caracterPeligroso(QChar c)
{
    // Control characters, and format ones such as the right-to-left override that
    // makes "factura\u202Efdp.exe" read as a PDF.
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
}

bool nombreValido(const QString& n)
{
    if (n.isEmpty() || n == QStringLiteral(".") || n == QStringLiteral(".."))
        return false;
    for (const QChar c : n)
        if (caracterPeligroso(c))
            return false;
    // Counted in encoded bytes, not characters: with a UTF-8 file name encoding, 100 two-byte
    // letters make 200 bytes and pass, while 130 make 260 and fail.
    return QFile::encodeName(n).size() <= largoMaximoNombre;
}

QString extensionSencilla(const QString& n)
{
    const qsizetype punto = n.lastIndexOf(QLatin1Char('.'));
    if (punto < 0)
        return {};
    const QString e = n.mid(punto + 1);
    if (e.isEmpty() || e.size() > largoMaximoExtension)
        return {};
    for (const QChar c : e)
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return {};
    return e;
}

bool esCarpetaReal(const QString& ruta)
{
    const QFileInfo i(ruta);
    // isDir follows links, so the isSymLink test is what rejects a link pointing at a folder.
    return i.isDir() && !i.isSymLink();
}

} // namespace

QString nombreAdjuntoSeguro(const QString& nombreDado, int parte)
{
    // lastIndexOf gives -1 when there is no separator, so mid(0) keeps the whole name;
    // "..\\..\\x.sh" gives "x.sh", and "docs/" gives "", which then falls back.
    const qsizetype corte = std::max(nombreDado.lastIndexOf(QLatin1Char('/')), nombreDado.lastIndexOf(QLatin1Char('\\')));
    const QString nombre = nombreDado.mid(corte + 1);
    if (nombreValido(nombre))
        return nombre;
    const QString extension = extensionSencilla(nombre);
    return QStringLiteral("adjunto%1").arg(parte + 1) + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
}

AlmacenAdjuntos::AlmacenAdjuntos(const QString& ubicacion, qint64 numero)
    : ubicacionDada_(ubicacion)
    , numero_(numero)
{
    // An empty setting names no folder (not the working one).
    if (!ubicacion.trimmed().isEmpty())
        ubicacion_ = QDir::cleanPath(QDir(Rutas::carpeta()).absoluteFilePath(ubicacion));
}

QString AlmacenAdjuntos::carpetaMensaje() const
{
    // With no folder set, ubicacion_ is empty and this gives "/NUMERO"; guardar returns before
    // calling it in that case.
    return ubicacion_ + QLatin1Char('/') + QString::number(numero_);
}

QString AlmacenAdjuntos::ruta(const QString& nombre) const
{
    return carpetaMensaje() + QLatin1Char('/') + nombre;
}

bool AlmacenAdjuntos::guardar(const MensajeCorreo& mensaje, int parte, const QString& nombre)
{
    // mkdir creates only the last level, so a setting whose parent folder is missing fails here
    // and ends in the warning below.
    if (!ubicacion_.isEmpty() && !QFileInfo::exists(ubicacion_))
        QDir().mkdir(ubicacion_, carpetaPropietario);
    if (ubicacion_.isEmpty() || !QFileInfo(ubicacion_).isDir()) {
        // The flag is set before the box is shown, so each later part of the same viewing fails
        // silently.
        if (!avisoMostrado_) {
            avisoMostrado_ = true;
            // A box is answered with the ordinary pointer.
            if (InterfazPrincipal* i = interfazPrincipal())
                i->cursorNormal();
            dialogos().aviso(QStringLiteral("No ha especificado la ubicación de los archivos adjuntos o bien el directorio "
                                            "no ha podido crearse [")
                + ubicacionDada_
                + QStringLiteral("]. Debe hacerlo en \"Configuración\" - \"Opciones generales\". Hasta que no lo haga los "
                                 "ficheros adjuntos no se descargarán."));
        }
        return false;
    }

    try {
        const QString carpeta = carpetaMensaje();
        // exists() follows links, so a dangling link looks absent; the isSymLink test keeps mkdir
        // from being tried at such a link, and esCarpetaReal then rejects it.
        if (!QFileInfo(carpeta).exists() && !QFileInfo(carpeta).isSymLink())
            QDir().mkdir(carpeta, carpetaPropietario);
        // A link standing in for the folder would carry the files somewhere else.
        if (!esCarpetaReal(carpeta)) {
            sucesoErrorImportante([&] {
                return QStringLiteral("Error al descargar fichero adjunto: no se ha podido crear el directorio ") + carpeta;
            });
            return false;
        }
        const QString destino = ruta(nombre);
        const QFileInfo previo(destino);
        // exists() is false for a dangling link, hence the isSymLink test: a link left under that
        // name is removed as well before the part is written.
        if (previo.exists() || previo.isSymLink())
            QFile::remove(destino);
        // A false result is turned into ErrorFichero, so it is logged by the same catch as any
        // other exception.
        if (!mensaje.guardarParte(parte, destino))
            throw ErrorFichero(QStringLiteral("No se ha podido guardar el fichero ") + destino);
        // Mail from anyone is never left readable by others, nor runnable.
        QFile::setPermissions(destino, soloPropietario);
        return true;
    } catch (const std::exception& e) {
        sucesoErrorImportante(
            [&] { return QStringLiteral("Error al descargar fichero adjunto: ") + nombre + QLatin1Char(' ') + textoError(e); });
        return false;
    }
}
