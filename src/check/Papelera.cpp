#include "check/Papelera.h"

#include "check/MensajeCorreo.h"
#include "core/Configuracion.h"
#include "core/Errores.h"
#include "core/Rutas.h"
#include "db/RegistroSucesos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray prefijo = QByteArrayLiteral("X-Velmoran-");

struct CampoCabecera {
    const char* nombre;
    QString OrigenCopia::*campo;
};
const CampoCabecera campos[] = {
    {"Cuenta", &OrigenCopia::cuenta},
    {"Servidor", &OrigenCopia::servidor},
    {"Usuario", &OrigenCopia::usuario},
    {"Id", &OrigenCopia::id},
    {"Regla", &OrigenCopia::regla},
    {"Criterio-Tipo", &OrigenCopia::tipoCriterio},
    {"Criterio-Operador", &OrigenCopia::operadorCriterio},
    {"Criterio-Dato", &OrigenCopia::datoCriterio},
    {"Uidl", &OrigenCopia::uidl},
    {"Huella", &OrigenCopia::huella},
};
// Always the last line of our block: what follows it is the message, whatever it says.
const QByteArray campoFecha = QByteArrayLiteral("Eliminado");

// The largest header block of ours a reader takes: a few short values.
constexpr qsizetype limiteBloque = 64 * 1024;
// What is read of a copy to list it: its header, as far as it goes; most fit in the first block.
constexpr qint64 primeraLecturaCabecera = 64 * 1024;
constexpr qint64 limiteLecturaCabecera = 1024 * 1024;

QString textoErrno(int codigo)
{
    return QString::fromLocal8Bit(std::strerror(codigo));
}

[[noreturn]] void fallar(const QString& que, const QString& ruta, int codigo)
{
    throw ErrorFichero(QStringLiteral("%1 %2: %3").arg(que, QDir::toNativeSeparators(ruta), textoErrno(codigo)));
}

// A header value that cannot break out of its line: control characters become blanks;
// anything but short plain ASCII travels as encoded words, so the value comes back whole.
QByteArray valorCabecera(const QString& valor)
{
    QString limpio = valor;
    for (QChar& c : limpio)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    bool llano = limpio.size() <= 70 && !limpio.contains(QStringLiteral("=?"));
    for (const QChar c : limpio)
        llano = llano && c.unicode() < 0x80;
    if (llano)
        return limpio.toLatin1();
    // Words of at most 30 characters, never splitting a surrogate pair, one a line.
    QByteArray r;
    qsizetype i = 0;
    while (i < limpio.size()) {
        qsizetype n = std::min<qsizetype>(30, limpio.size() - i);
        if (i + n < limpio.size() && limpio.at(i + n - 1).isHighSurrogate())
            --n;
        if (!r.isEmpty())
            r += "\r\n ";
        r += "=?UTF-8?B?" + limpio.mid(i, n).toUtf8().toBase64() + "?=";
        i += n;
    }
    return r;
}

// The reverse of valorCabecera: its encoded words, or the plain value.
QString decodificarValor(const QByteArray& valor)
{
    const QByteArray inicio = QByteArrayLiteral("=?UTF-8?B?");
    if (!valor.startsWith(inicio))
        return QString::fromUtf8(valor);
    QByteArray utf8;
    for (const QByteArray& palabra : valor.simplified().split(' ')) {
        if (!palabra.startsWith(inicio) || !palabra.endsWith("?="))
            return QString::fromUtf8(valor);
        utf8 += QByteArray::fromBase64(palabra.mid(inicio.size(), palabra.size() - inicio.size() - 2));
    }
    return QString::fromUtf8(utf8);
}

QByteArray bloqueCabecera(const OrigenCopia& o, const QDateTime& fecha)
{
    QByteArray b;
    for (const CampoCabecera& c : campos) {
        const QString& valor = o.*(c.campo);
        if (!valor.isEmpty())
            b += prefijo + c.nombre + ": " + valorCabecera(valor) + "\r\n";
    }
    // To the millisecond: the list puts copies made within one second in their order.
    b += prefijo + campoFecha + ": " + fecha.toOffsetFromUtc(fecha.offsetFromUtc()).toString(Qt::ISODateWithMs).toLatin1()
        + "\r\n";
    return b;
}

// Our header block at the start of a copy: its values and its length in bytes. A block is
// ours only from the file's first byte to its closing line; without that line there is
// none, and the whole file is the message.
struct Bloque {
    bool propio = false;
    OrigenCopia origen;
    QDateTime fecha;
    qsizetype largo = 0;
};

Bloque leerBloque(const QByteArray& bytes)
{
    Bloque b;
    QByteArray nombre;
    QByteArray valor;
    const auto cerrar = [&] {
        for (const CampoCabecera& c : campos)
            if (nombre == c.nombre)
                b.origen.*(c.campo) = decodificarValor(valor.trimmed());
        nombre.clear();
        valor.clear();
    };
    qsizetype pos = 0;
    while (pos < bytes.size() && pos < limiteBloque) {
        const qsizetype fin = bytes.indexOf('\n', pos);
        if (fin < 0)
            break;
        QByteArrayView linea(bytes.constData() + pos, fin - pos);
        if (linea.endsWith('\r'))
            linea.chop(1);
        if (linea.startsWith(prefijo)) {
            cerrar();
            const qsizetype dosPuntos = linea.indexOf(':');
            if (dosPuntos < 0)
                break;
            nombre = linea.sliced(prefijo.size(), dosPuntos - prefijo.size()).toByteArray();
            valor = linea.sliced(dosPuntos + 1).toByteArray();
            if (nombre == campoFecha) {
                b.fecha = QDateTime::fromString(QString::fromLatin1(valor.trimmed()), Qt::ISODateWithMs);
                b.propio = true;
                b.largo = fin + 1;
                return b;
            }
        } else if (!nombre.isEmpty() && (linea.startsWith(' ') || linea.startsWith('\t'))) {
            valor += linea.toByteArray();
        } else {
            break;
        }
        pos = fin + 1;
    }
    // Lines that look like ours but never reach the closing line belong to the message.
    return {};
}

QByteArray leerFichero(const QString& ruta, qint64 limite = -1)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        throw ErrorFichero(QStringLiteral("No se puede leer %1: %2").arg(QDir::toNativeSeparators(ruta), f.errorString()));
    QByteArray bytes;
    if (limite < 0) {
        bytes = f.readAll();
    } else {
        // Only the header is wanted: the rest of a large message is not read.
        bytes = f.read(std::min(limite, primeraLecturaCabecera));
        if (!bytes.contains("\r\n\r\n") && !bytes.contains("\n\n") && bytes.size() == primeraLecturaCabecera)
            bytes += f.read(limite - bytes.size());
    }
    if (f.error() != QFileDevice::NoError)
        throw ErrorFichero(QStringLiteral("No se puede leer %1: %2").arg(QDir::toNativeSeparators(ruta), f.errorString()));
    return bytes;
}

// A folder of the Maildir, owner-only when it is made here.
void crearCarpeta(const QString& ruta)
{
    const QByteArray r = QFile::encodeName(ruta);
    if (::mkdir(r.constData(), 0700) == 0) {
        // The new entry lasts only once its parent has been synced too.
        const QByteArray padre = QFile::encodeName(QFileInfo(ruta).absolutePath());
        const int fd = ::open(padre.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        return;
    }
    if (errno != EEXIST || !QFileInfo(ruta).isDir())
        fallar(QStringLiteral("No se puede crear la carpeta"), ruta, errno);
}

void sincronizarCarpeta(const QString& ruta)
{
    const QByteArray r = QFile::encodeName(ruta);
    const int fd = ::open(r.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fallar(QStringLiteral("No se puede abrir la carpeta"), ruta, errno);
    if (::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        fallar(QStringLiteral("No se puede sincronizar la carpeta"), ruta, e);
    }
    ::close(fd);
}

void escribirTodo(int fd, QByteArrayView bytes, const QString& ruta)
{
    const char* p = bytes.data();
    qsizetype falta = bytes.size();
    while (falta > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(falta));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fallar(QStringLiteral("No se puede escribir"), ruta, errno);
        }
        p += n;
        falta -= n;
    }
}

// A unique Maildir name: seconds, microseconds, process, a counter and the host.
QString nombreUnico(const QDateTime& fecha)
{
    static quint64 contador = 0;
    QString host = QSysInfo::machineHostName();
    host.replace(QLatin1Char('/'), QStringLiteral("\\057")).replace(QLatin1Char(':'), QStringLiteral("\\072"));
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    const qint64 ms = fecha.toMSecsSinceEpoch();
    return QStringLiteral("%1.M%2P%3Q%4.%5")
        .arg(ms / 1000)
        .arg((ms % 1000) * 1000, 6, 10, QLatin1Char('0'))
        .arg(::getpid())
        .arg(++contador, 10, 10, QLatin1Char('0'))
        .arg(host);
}

QStringList ficherosCopias()
{
    QStringList r;
    for (const char* sub : {"/new", "/cur"}) {
        const QString carpeta = Papelera::carpeta() + QLatin1String(sub);
        for (const QString& nombre : QDir(carpeta).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks))
            if (!nombre.startsWith(QLatin1Char('.')))
                r << carpeta + QLatin1Char('/') + nombre;
    }
    return r;
}

// When the copy was made: from its name (seconds first, as Maildir names go), else the file's time.
QDateTime fechaDeCopia(const QString& ruta)
{
    const QString nombre = QFileInfo(ruta).fileName();
    bool ok = false;
    const qint64 segundos = nombre.section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
    if (ok && segundos > 0)
        return QDateTime::fromSecsSinceEpoch(segundos);
    return QFileInfo(ruta).lastModified();
}

} // namespace

namespace Papelera {

QString carpeta()
{
    return Rutas::carpeta() + QStringLiteral("Papelera");
}

QString guardar(const QByteArray& mensaje, const OrigenCopia& origen, const QDateTime& fecha)
{
    const QString base = carpeta();
    for (const QString& c : {base, base + QStringLiteral("/tmp"), base + QStringLiteral("/new"), base + QStringLiteral("/cur")})
        crearCarpeta(c);

    const QString nombre = nombreUnico(fecha);
    const QString temporal = base + QStringLiteral("/tmp/") + nombre;
    const QString definitivo = base + QStringLiteral("/new/") + nombre;
    const QByteArray t = QFile::encodeName(temporal);
    const int fd = ::open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        fallar(QStringLiteral("No se puede crear"), temporal, errno);
    try {
        escribirTodo(fd, bloqueCabecera(origen, fecha), temporal);
        escribirTodo(fd, mensaje, temporal);
        if (::fsync(fd) != 0)
            fallar(QStringLiteral("No se puede sincronizar"), temporal, errno);
        const int cerrado = ::close(fd);
        if (cerrado != 0)
            fallar(QStringLiteral("No se puede cerrar"), temporal, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(t.constData());
        throw;
    }
    const QByteArray d = QFile::encodeName(definitivo);
    if (::rename(t.constData(), d.constData()) != 0) {
        const int e = errno;
        ::unlink(t.constData());
        fallar(QStringLiteral("No se puede mover a"), definitivo, e);
    }
    try {
        sincronizarCarpeta(base + QStringLiteral("/new"));
    } catch (...) {
        // A copy that may not survive a crash is no copy.
        ::unlink(d.constData());
        throw;
    }
    return definitivo;
}

int eliminarAntiguas(int dias, const QDateTime& ahora)
{
    if (dias <= 0)
        return 0;
    const QDateTime limite = ahora.addDays(-dias);
    int eliminadas = 0;
    QString primerFallo;
    for (const QString& ruta : ficherosCopias()) {
        if (fechaDeCopia(ruta) >= limite)
            continue;
        QFile f(ruta);
        if (f.remove())
            ++eliminadas;
        else if (primerFallo.isEmpty())
            primerFallo = QStringLiteral("No se puede eliminar %1: %2").arg(QDir::toNativeSeparators(ruta), f.errorString());
    }
    if (!primerFallo.isEmpty())
        throw ErrorFichero(primerFallo);
    return eliminadas;
}

QList<CopiaPapelera> leer()
{
    QList<CopiaPapelera> copias;
    for (const QString& ruta : ficherosCopias()) {
        QByteArray bytes;
        try {
            bytes = leerFichero(ruta, limiteLecturaCabecera);
        } catch (const ErrorFichero&) {
            continue;
        }
        const Bloque b = leerBloque(bytes);
        CopiaPapelera c;
        c.ruta = ruta;
        c.origen = b.origen;
        // A file without a date of ours is listed by its own time, never by what its name seems to say.
        c.fechaEliminacion = b.propio && b.fecha.isValid() ? b.fecha.toLocalTime() : QFileInfo(ruta).lastModified();
        c.tamano = QFileInfo(ruta).size() - b.largo;
        MensajeCorreo m;
        m.cargarCabecera(bytes.sliced(b.largo));
        c.remitente = m.remitenteTexto();
        c.asunto = m.asunto();
        copias << c;
    }
    std::stable_sort(copias.begin(), copias.end(), [](const CopiaPapelera& a, const CopiaPapelera& b) {
        if (a.fechaEliminacion != b.fechaEliminacion)
            return a.fechaEliminacion > b.fechaEliminacion;
        return a.ruta > b.ruta;
    });
    return copias;
}

bool esCopia(const QString& ruta)
{
    const QFileInfo f(ruta);
    if (!f.isFile() || f.isSymLink())
        return false;
    const QString carpetaFichero = QFileInfo(f.absolutePath()).canonicalFilePath();
    const QString base = QFileInfo(carpeta()).canonicalFilePath();
    return !base.isEmpty()
        && (carpetaFichero == base + QStringLiteral("/new") || carpetaFichero == base + QStringLiteral("/cur"));
}

QByteArray mensajeOriginal(const QString& ruta)
{
    if (!esCopia(ruta))
        throw ErrorFichero(QStringLiteral("%1 no es una copia de la Papelera").arg(QDir::toNativeSeparators(ruta)));
    const QByteArray bytes = leerFichero(ruta);
    return bytes.sliced(leerBloque(bytes).largo);
}

void eliminar(const QString& ruta)
{
    if (!esCopia(ruta))
        throw ErrorFichero(QStringLiteral("%1 no es una copia de la Papelera").arg(QDir::toNativeSeparators(ruta)));
    QFile f(ruta);
    if (!f.remove())
        throw ErrorFichero(QStringLiteral("No se puede eliminar %1: %2").arg(QDir::toNativeSeparators(ruta), f.errorString()));
}

} // namespace Papelera

void limpiarPapelera()
{
    try {
        const int n = Papelera::eliminarAntiguas(configuracion.papeleraDias);
        if (n > 0)
            sucesoInfoNoImportante([&] { return QStringLiteral("Copias antiguas eliminadas de la Papelera: %1").arg(n); });
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        sucesoErrorImportante([&] { return QStringLiteral("Error al eliminar copias antiguas de la Papelera: ") + textoError(e); });
    }
}
