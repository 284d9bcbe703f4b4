#include "check/Papelera.h"

#include "check/BloquePapelera.h"

#include "check/MensajeCorreo.h"
#include "core/Configuracion.h"
#include "core/Errores.h"
#include "core/Rutas.h"
#include "db/RegistroSucesos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMultiHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace BloquePapelera;

// The later deletions a copy keeps (the latest ones), so that its block stays small.
constexpr qsizetype maximoIntentos = 100;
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

// An open file or folder, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& otro) noexcept : fd_(std::exchange(otro.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& otro) noexcept
    {
        if (this != &otro) {
            cerrar();
            fd_ = std::exchange(otro.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { cerrar(); }
    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // What close says: a write may fail only there.
    int cerrar()
    {
        const int r = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return r;
    }

private:
    int fd_ = -1;
};

// Appends to `bytes` from the file until it holds `hasta` bytes or the file ends.
void leerHasta(int fd, QByteArray& bytes, qint64 hasta, const QString& ruta)
{
    constexpr qint64 trozo = 256 * 1024;
    while (bytes.size() < hasta) {
        const qsizetype antes = bytes.size();
        bytes.resize(antes + std::min(hasta - antes, trozo));
        const ssize_t n = ::read(fd, bytes.data() + antes, static_cast<size_t>(bytes.size() - antes));
        if (n < 0) {
            const int e = errno;
            bytes.resize(antes);
            if (e == EINTR)
                continue;
            fallar(QStringLiteral("No se puede leer"), ruta, e);
        }
        bytes.resize(antes + n);
        if (n == 0)
            return;
    }
}

QByteArray leerTodo(int fd, const QString& ruta)
{
    QByteArray bytes;
    leerHasta(fd, bytes, std::numeric_limits<qsizetype>::max(), ruta);
    return bytes;
}

// Opens the folder `nombre` inside `padre` as itself: a link there is refused and never
// followed, so nothing the Papelera does reaches another folder through it. A folder that
// is not there gives an empty descriptor when `puedeFaltar`.
Descriptor abrirCarpeta(int padre, const QByteArray& nombre, const QString& ruta, bool puedeFaltar)
{
    const int fd = ::openat(padre, nombre.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return Descriptor(fd);
    const int e = errno;
    if (e == ENOENT && puedeFaltar)
        return {};
    struct stat s {};
    if (::fstatat(padre, nombre.constData(), &s, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(s.st_mode))
        throw ErrorFichero(
            QStringLiteral("La carpeta %1 es un enlace simbólico: la Papelera no lo sigue").arg(QDir::toNativeSeparators(ruta)));
    fallar(QStringLiteral("No se puede abrir la carpeta"), ruta, e);
}

void sincronizarCarpeta(int fd, const QString& ruta)
{
    if (::fsync(fd) != 0)
        fallar(QStringLiteral("No se puede sincronizar la carpeta"), ruta, errno);
}

// A folder of the Maildir, owner-only when it is made here.
void crearCarpeta(int padre, const QByteArray& nombre, const QString& ruta)
{
    if (::mkdirat(padre, nombre.constData(), 0700) == 0) {
        // The new entry lasts only once its parent has been synced too.
        const QString rutaPadre = QFileInfo(ruta).absolutePath();
        if (padre != AT_FDCWD) {
            sincronizarCarpeta(padre, rutaPadre);
            return;
        }
        const QByteArray arriba = QFile::encodeName(rutaPadre);
        const Descriptor d(::open(arriba.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!d)
            fallar(QStringLiteral("No se puede abrir la carpeta"), rutaPadre, errno);
        sincronizarCarpeta(d.fd(), rutaPadre);
        return;
    }
    const int e = errno;
    // A link there is refused when it is opened; anything else but a folder is in the way.
    struct stat s {};
    if (e != EEXIST
        || (::fstatat(padre, nombre.constData(), &s, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(s.st_mode) && !S_ISLNK(s.st_mode)))
        fallar(QStringLiteral("No se puede crear la carpeta"), ruta, e);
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

// Whether a name is one nombreUnico gives (earlier versions did not pad the numbers). In
// cur a reader may have added the Maildir flags.
bool nombrePropio(const QByteArray& nombre, bool enCur)
{
    static const QRegularExpression formato(
        QStringLiteral("^[0-9]{1,19}\\.M[0-9]{1,6}P[0-9]{1,10}Q[0-9]{1,20}\\.[^/:]+(:2,[A-Za-z]*)?$"));
    const QRegularExpressionMatch m = formato.match(QString::fromUtf8(nombre));
    return m.hasMatch() && (enCur || m.capturedLength(1) == 0);
}

// A file the program may have written: a regular file with a single name (a hard link
// shares its data with a file somewhere else).
bool ficheroPropio(const struct stat& s)
{
    return S_ISREG(s.st_mode) && s.st_nlink == 1;
}

QDateTime fechaFichero(const struct stat& s)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(s.st_mtim.tv_sec) * 1000 + s.st_mtim.tv_nsec / 1000000);
}

// The names in a folder, those beginning with a dot left out.
QList<QByteArray> nombresEn(int carpeta)
{
    QList<QByteArray> r;
    const int fd = ::openat(carpeta, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return r;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return r;
    }
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.')
            r << QByteArray(e->d_name);
    ::closedir(d);
    return r;
}

// Opens a regular file of `carpeta` for reading, never through a link and never a device
// or a pipe; `s` gets what it is. An empty descriptor when it is no such file.
Descriptor abrirFichero(int carpeta, const QByteArray& nombre, struct stat& s)
{
    if (::fstatat(carpeta, nombre.constData(), &s, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(s.st_mode))
        return {};
    Descriptor d(::openat(carpeta, nombre.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat abierto {};
    if (!d || ::fstat(d.fd(), &abierto) != 0 || !S_ISREG(abierto.st_mode) || abierto.st_ino != s.st_ino
        || abierto.st_dev != s.st_dev)
        return {};
    s = abierto;
    return d;
}

// Our block of a copy the program wrote: a file of ours that opens with a block of ours.
// Only as much of the file as the block needs is read.
std::optional<Bloque> bloquePropio(int carpeta, const QByteArray& nombre, const QString& ruta)
{
    struct stat s {};
    const Descriptor d = abrirFichero(carpeta, nombre, s);
    if (!d || !ficheroPropio(s))
        return std::nullopt;
    constexpr qint64 primeraLectura = 4096;
    QByteArray bytes;
    leerHasta(d.fd(), bytes, primeraLectura, ruta);
    Bloque b = leerBloque(bytes);
    if (b.incompleto && bytes.size() == primeraLectura) {
        // A block that says its length is read to its end, whatever its values' lengths.
        leerHasta(d.fd(), bytes, b.largoDeclarado > 0 ? b.largoDeclarado : limiteBloque, ruta);
        b = leerBloque(bytes);
    }
    if (!b.propio)
        return std::nullopt;
    return b;
}

const char* const subcarpetas[] = {"tmp", "new", "cur"};

// The Papelera's folders, each one opened as itself.
struct Maildir {
    QString base;
    Descriptor raiz;
    Descriptor tmp;
    Descriptor nuevo;
    Descriptor cur;

    Descriptor& sub(QByteArrayView nombre) { return nombre == "tmp" ? tmp : nombre == "new" ? nuevo : cur; }
    int fd(QByteArrayView nombre) const { return (nombre == "tmp" ? tmp : nombre == "new" ? nuevo : cur).fd(); }
    QString ruta(QByteArrayView sub, const QByteArray& nombre = {}) const
    {
        const QString carpeta = base + QLatin1Char('/') + QString::fromLatin1(sub);
        return nombre.isEmpty() ? carpeta : carpeta + QLatin1Char('/') + QFile::decodeName(nombre);
    }
};

// The Papelera ready to take a copy: made where it is missing, refused where any part is a link.
Maildir abrirParaGuardar()
{
    Maildir m;
    m.base = Papelera::carpeta();
    const QByteArray base = QFile::encodeName(m.base);
    crearCarpeta(AT_FDCWD, base, m.base);
    m.raiz = abrirCarpeta(AT_FDCWD, base, m.base, false);
    for (const char* sub : subcarpetas) {
        crearCarpeta(m.raiz.fd(), sub, m.ruta(sub));
        m.sub(sub) = abrirCarpeta(m.raiz.fd(), sub, m.ruta(sub), false);
    }
    return m;
}

// The Papelera as it is, for reading or clearing: what is missing stays closed; what cannot
// be opened as itself is told in `fallos`, and stays closed too.
Maildir abrirExistente(QStringList* fallos)
{
    Maildir m;
    m.base = Papelera::carpeta();
    try {
        m.raiz = abrirCarpeta(AT_FDCWD, QFile::encodeName(m.base), m.base, true);
    } catch (const ErrorFichero& e) {
        if (fallos)
            *fallos << e.mensaje();
    }
    if (!m.raiz)
        return m;
    for (const char* sub : subcarpetas) {
        try {
            m.sub(sub) = abrirCarpeta(m.raiz.fd(), sub, m.ruta(sub), true);
        } catch (const ErrorFichero& e) {
            if (fallos)
                *fallos << e.mensaje();
        }
    }
    return m;
}

// Whether two copies may hold the same message: same server, user and UIDL (a UIDL alone
// is no proof: servers reuse them), and the same header digest. Without a digest, nothing
// matches. The bytes themselves are compared before a copy is taken for the message's.
bool mismoMensaje(const OrigenCopia& a, const OrigenCopia& b)
{
    return a.servidor == b.servidor && a.usuario == b.usuario && a.uidl == b.uidl && !a.huella.isEmpty()
        && a.huella == b.huella;
}

// A copy of ours as the index keeps it.
struct CopiaIndizada {
    QByteArray sub;
    QByteArray nombre;
    OrigenCopia origen;
    QDateTime ultima;
};

// A folder as the index last saw it: one replaced, or written by anyone else, differs.
struct Marca {
    bool presente = false;
    dev_t dispositivo = 0;
    ino_t nodo = 0;
    time_t segundos = 0;
    long nanosegundos = 0;
    bool operator==(const Marca&) const = default;
};

Marca marcaDe(const Descriptor& d)
{
    Marca m;
    struct stat s {};
    if (d && ::fstat(d.fd(), &s) == 0)
        m = {true, s.st_dev, s.st_ino, s.st_mtim.tv_sec, s.st_mtim.tv_nsec};
    return m;
}

// The copies of one Papelera by who their message is, so that a deletion finds the copy
// its message already has without reading every copy. Built once from the blocks; our own
// changes keep it current; anyone else's show in the folders' marks and it is read again.
struct Indice {
    bool construido = false;
    Marca nuevo;
    Marca cur;
    QHash<QByteArray, CopiaIndizada> copias; // by "new/<name>" or "cur/<name>"
    QMultiHash<QString, QByteArray> porHuella;

    static QString clave(const OrigenCopia& o, const QString& valor)
    {
        return o.servidor + QChar(0) + o.usuario + QChar(0) + valor;
    }
    void anadir(const CopiaIndizada& c)
    {
        const QByteArray k = c.sub + '/' + c.nombre;
        quitar(k);
        copias.insert(k, c);
        if (!c.origen.huella.isEmpty())
            porHuella.insert(clave(c.origen, c.origen.huella), k);
    }
    void quitar(const QByteArray& k)
    {
        const auto it = copias.constFind(k);
        if (it == copias.cend())
            return;
        porHuella.remove(clave(it->origen, it->origen.huella), k);
        copias.erase(it);
    }
    QList<QByteArray> delMismoMensaje(const OrigenCopia& o) const
    {
        QList<QByteArray> r;
        if (!o.huella.isEmpty())
            for (const QByteArray& k : porHuella.values(clave(o, o.huella)))
                if (mismoMensaje(o, copias.value(k).origen))
                    r << k;
        return r;
    }
};

// Guards the indexes: the program's windows and its check share them.
QMutex& candado()
{
    static QMutex m;
    return m;
}

// One index per Papelera folder (a test, or a program that moved, uses several).
Indice& indiceDe(const QString& base)
{
    static QHash<QString, Indice> indices;
    return indices[base];
}

void indexar(Indice& ix, const Maildir& m, const char* sub)
{
    const int carpeta = m.fd(sub);
    if (carpeta < 0)
        return;
    for (const QByteArray& nombre : nombresEn(carpeta)) {
        if (!nombrePropio(nombre, qstrcmp(sub, "cur") == 0))
            continue;
        try {
            if (const std::optional<Bloque> b = bloquePropio(carpeta, nombre, m.ruta(sub, nombre)))
                ix.anadir({sub, nombre, b->origen, b->ultima()});
        } catch (const ErrorFichero&) {
            // Unreadable now: neither found as a message's copy nor cleared until it can be read.
        }
    }
}

bool indiceAlDia(const Indice& ix, const Maildir& m)
{
    return ix.construido && ix.nuevo == marcaDe(m.nuevo) && ix.cur == marcaDe(m.cur);
}

// The index of this Papelera, read again when its folders changed under it.
Indice& indiceAlDia(const Maildir& m)
{
    Indice& ix = indiceDe(m.base);
    if (indiceAlDia(ix, m))
        return ix;
    ix = Indice{};
    // The marks are taken before the reading: what changes meanwhile shows next time.
    ix.nuevo = marcaDe(m.nuevo);
    ix.cur = marcaDe(m.cur);
    indexar(ix, m, "new");
    indexar(ix, m, "cur");
    ix.construido = true;
    return ix;
}

// After a change of our own that the index already follows.
void seguirCambio(Indice& ix, const Maildir& m)
{
    ix.nuevo = marcaDe(m.nuevo);
    ix.cur = marcaDe(m.cur);
}

// Writes a new owner-only file in tmp and syncs it; nothing of it is left when a step fails.
void escribirTemporal(const Maildir& m, const QByteArray& nombre, std::initializer_list<QByteArrayView> partes)
{
    const QString ruta = m.ruta("tmp", nombre);
    Descriptor d(::openat(m.tmp.fd(), nombre.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!d)
        fallar(QStringLiteral("No se puede crear"), ruta, errno);
    try {
        for (const QByteArrayView parte : partes)
            escribirTodo(d.fd(), parte, ruta);
        if (::fsync(d.fd()) != 0)
            fallar(QStringLiteral("No se puede sincronizar"), ruta, errno);
        if (d.cerrar() != 0)
            fallar(QStringLiteral("No se puede cerrar"), ruta, errno);
    } catch (...) {
        ::unlinkat(m.tmp.fd(), nombre.constData(), 0);
        throw;
    }
}

// Moves a file written in tmp to its name in `carpeta`, over what is there.
void moverDesdeTmp(const Maildir& m, const QByteArray& temporal, int carpeta, const QByteArray& nombre, const QString& ruta)
{
    if (::renameat(m.tmp.fd(), temporal.constData(), carpeta, nombre.constData()) != 0) {
        const int e = errno;
        ::unlinkat(m.tmp.fd(), temporal.constData(), 0);
        fallar(QStringLiteral("No se puede mover a"), ruta, e);
    }
}

// Records one more deletion in the copy `k` that the message already has: the copy is
// written again whole in tmp with the attempt in its block, synced, moved over the old one,
// and its folder synced. Empty when that file is no longer there or no longer a copy of
// ours, and also, with `otroMensaje` set, when it is a copy of another message (its block
// or its bytes are not these).
std::optional<QString> anotarIntento(const Maildir& m, Indice& ix, const QByteArray& k, const OrigenCopia& origen,
    const QByteArray& mensaje, const QDateTime& fecha, bool& otroMensaje)
{
    const CopiaIndizada c = ix.copias.value(k);
    const int carpeta = m.fd(c.sub);
    const QString ruta = m.ruta(c.sub, c.nombre);
    struct stat s {};
    const Descriptor d = abrirFichero(carpeta, c.nombre, s);
    if (!d || !ficheroPropio(s))
        return std::nullopt;
    const QByteArray bytes = leerTodo(d.fd(), ruta);
    const Bloque b = leerBloque(bytes);
    otroMensaje = false;
    if (!b.propio)
        return std::nullopt;
    if (!mismoMensaje(origen, b.origen) || QByteArrayView(bytes).sliced(b.largo) != QByteArrayView(mensaje)) {
        otroMensaje = true;
        return std::nullopt;
    }

    // The oldest attempts make room for this one.
    QList<QDateTime> intentos = b.intentos.mid(std::max<qsizetype>(0, b.intentos.size() - (maximoIntentos - 1)));
    intentos << fecha;
    const QByteArray bloque = bloqueCabecera(b.origen, b.fecha, intentos);

    const QByteArray temporal = QFile::encodeName(nombreUnico(fecha));
    escribirTemporal(m, temporal, {bloque, mensaje});
    moverDesdeTmp(m, temporal, carpeta, c.nombre, ruta);
    sincronizarCarpeta(carpeta, m.ruta(c.sub));
    const QDateTime ultima = b.ultima();
    ix.anadir({c.sub, c.nombre, b.origen, ultima.isValid() && ultima > fecha ? ultima : fecha});
    return ruta;
}

// A path that names a copy: a file right in the Papelera's new or cur, as written; what
// it names is checked again on the disk, folder by folder, when it is opened.
struct Ubicacion {
    QByteArray sub;
    QByteArray nombre;
};

std::optional<Ubicacion> ubicar(const QString& ruta)
{
    const QString base = QDir::cleanPath(QFileInfo(Papelera::carpeta()).absoluteFilePath()) + QLatin1Char('/');
    const QString limpia = QDir::cleanPath(QFileInfo(ruta).absoluteFilePath());
    if (!limpia.startsWith(base))
        return std::nullopt;
    const QStringList partes = limpia.mid(base.size()).split(QLatin1Char('/'));
    if (partes.size() != 2 || (partes[0] != QLatin1String("new") && partes[0] != QLatin1String("cur")) || partes[1].isEmpty()
        || partes[1].startsWith(QLatin1Char('.')))
        return std::nullopt;
    return Ubicacion{partes[0].toLatin1(), QFile::encodeName(partes[1])};
}

[[noreturn]] void noEsCopia(const QString& ruta)
{
    throw ErrorFichero(QStringLiteral("%1 no es una copia de la Papelera").arg(QDir::toNativeSeparators(ruta)));
}

// The folder (new or cur) that holds a copy, opened as itself; raises when the path names
// no copy of this Papelera.
Descriptor carpetaDeCopia(const QString& ruta, Ubicacion& u)
{
    const std::optional<Ubicacion> ubicada = ubicar(ruta);
    if (!ubicada)
        noEsCopia(ruta);
    u = *ubicada;
    const QString base = Papelera::carpeta();
    const Descriptor raiz = abrirCarpeta(AT_FDCWD, QFile::encodeName(base), base, true);
    Descriptor carpeta = raiz ? abrirCarpeta(raiz.fd(), u.sub, base + QLatin1Char('/') + QString::fromLatin1(u.sub), true)
                              : Descriptor();
    if (!carpeta)
        noEsCopia(ruta);
    return carpeta;
}

// The copy at `ruta`, opened for reading.
Descriptor abrirCopia(const QString& ruta, struct stat& s)
{
    Ubicacion u;
    const Descriptor carpeta = carpetaDeCopia(ruta, u);
    Descriptor d = abrirFichero(carpeta.fd(), u.nombre, s);
    if (!d)
        noEsCopia(ruta);
    return d;
}

// How a copy is listed, from the first part of its file.
CopiaPapelera copiaListada(int carpeta, const QByteArray& nombre, const QString& ruta)
{
    struct stat s {};
    const Descriptor d = abrirFichero(carpeta, nombre, s);
    if (!d)
        throw ErrorFichero(QStringLiteral("No se puede leer %1").arg(QDir::toNativeSeparators(ruta)));
    // Only our block and the message's header are wanted: the rest of a large message is not read.
    QByteArray bytes;
    qint64 hasta = primeraLecturaCabecera;
    leerHasta(d.fd(), bytes, hasta, ruta);
    Bloque b = leerBloque(bytes);
    if (b.incompleto && b.largoDeclarado > 0) {
        hasta = b.largoDeclarado + primeraLecturaCabecera;
        leerHasta(d.fd(), bytes, hasta, ruta);
        b = leerBloque(bytes);
    }
    const QByteArrayView cabecera = QByteArrayView(bytes).sliced(b.largo);
    if (!cabecera.contains("\r\n\r\n") && !cabecera.contains("\n\n") && bytes.size() == hasta)
        leerHasta(d.fd(), bytes, b.largo + limiteLecturaCabecera, ruta);
    CopiaPapelera c;
    c.ruta = ruta;
    c.origen = b.origen;
    if (b.propio)
        for (const QDateTime& f : QList<QDateTime>{b.fecha} + b.intentos)
            if (f.isValid())
                c.intentos << f.toLocalTime();
    // A file without a date of ours is listed by its own time, never by what its name seems to say.
    const QDateTime ultima = b.ultima();
    c.fechaEliminacion = b.propio && ultima.isValid() ? ultima.toLocalTime() : fechaFichero(s);
    c.tamano = s.st_size - b.largo;
    MensajeCorreo m;
    m.cargarCabecera(bytes.sliced(b.largo));
    c.remitente = m.remitenteTexto();
    c.asunto = m.asunto();
    return c;
}

// Removes the files of ours left in tmp by a write that never ended: past a day, no write
// of the program is still going on.
int limpiarTemporales(const Maildir& m, const QDateTime& ahora, QStringList& fallos)
{
    const qint64 limite = ahora.addDays(-1).toSecsSinceEpoch();
    int eliminados = 0;
    for (const QByteArray& nombre : nombresEn(m.tmp.fd())) {
        struct stat s {};
        if (!nombrePropio(nombre, false) || ::fstatat(m.tmp.fd(), nombre.constData(), &s, AT_SYMLINK_NOFOLLOW) != 0
            || !ficheroPropio(s) || s.st_mtim.tv_sec >= limite)
            continue;
        if (::unlinkat(m.tmp.fd(), nombre.constData(), 0) == 0)
            ++eliminados;
        else if (errno != ENOENT)
            fallos << QStringLiteral("No se puede eliminar %1: %2")
                          .arg(QDir::toNativeSeparators(m.ruta("tmp", nombre)), textoErrno(errno));
    }
    return eliminados;
}

} // namespace

namespace Papelera {

QString carpeta()
{
    return Rutas::carpeta() + QStringLiteral("Papelera");
}

QString guardar(const QByteArray& mensaje, const OrigenCopia& origen, const QDateTime& fecha)
{
    const Maildir m = abrirParaGuardar();
    const QByteArray bloque = bloqueCabecera(origen, fecha);
    // Who the message is as its block will read back, which is how the index knows copies.
    const OrigenCopia quien = leerBloque(bloque).origen;

    const QMutexLocker cierre(&candado());
    Indice& ix = indiceAlDia(m);
    // One copy per message: one deleted again (its deletion did not take on the server)
    // gets the new attempt in the copy it has.
    // A copy of other bytes under the same identity is another message's: it keeps its copy
    // and this one gets its own.
    bool releido = false;
    QList<QByteArray> otros;
    const auto candidatas = [&] {
        QList<QByteArray> r = ix.delMismoMensaje(quien);
        r.removeIf([&](const QByteArray& k) { return otros.contains(k); });
        return r;
    };
    for (QList<QByteArray> claves = candidatas(); !claves.isEmpty(); claves = candidatas()) {
        bool otroMensaje = false;
        if (const std::optional<QString> ruta = anotarIntento(m, ix, claves.first(), quien, mensaje, fecha, otroMensaje)) {
            seguirCambio(ix, m);
            return *ruta;
        }
        if (otroMensaje) {
            otros << claves.first();
            continue;
        }
        // That copy went or changed: the index was behind and is read again, once.
        if (!releido) {
            ix.construido = false;
            indiceAlDia(m);
            releido = true;
        } else {
            ix.quitar(claves.first());
        }
    }

    const QByteArray nombre = QFile::encodeName(nombreUnico(fecha));
    const QString definitivo = m.ruta("new", nombre);
    escribirTemporal(m, nombre, {bloque, mensaje});
    moverDesdeTmp(m, nombre, m.nuevo.fd(), nombre, definitivo);
    try {
        sincronizarCarpeta(m.nuevo.fd(), m.ruta("new"));
    } catch (...) {
        // A copy that may not survive a crash is no copy.
        ::unlinkat(m.nuevo.fd(), nombre.constData(), 0);
        throw;
    }
    ix.anadir({"new", nombre, quien, fecha});
    seguirCambio(ix, m);
    return definitivo;
}

ResultadoLimpieza limpiar(int dias, const QDateTime& ahora)
{
    ResultadoLimpieza r;
    const Maildir m = abrirExistente(&r.fallos);
    if (dias > 0 && (m.nuevo || m.cur)) {
        const QDateTime limite = ahora.addDays(-dias);
        const QMutexLocker cierre(&candado());
        Indice& ix = indiceAlDia(m);
        QList<QByteArray> viejas;
        for (auto it = ix.copias.cbegin(); it != ix.copias.cend(); ++it)
            if (it->ultima.isValid() && it->ultima < limite)
                viejas << it.key();
        for (const QByteArray& k : viejas) {
            const CopiaIndizada c = ix.copias.value(k);
            const int carpeta = m.fd(c.sub);
            const QString ruta = m.ruta(c.sub, c.nombre);
            // Judged again as the file is now, just before it goes.
            std::optional<Bloque> b;
            try {
                b = bloquePropio(carpeta, c.nombre, ruta);
            } catch (const ErrorFichero& e) {
                r.fallos << e.mensaje();
                continue;
            }
            if (!b) {
                ix.quitar(k);
                continue;
            }
            // Dated by what the copy itself says, never by its name or the file's time.
            const QDateTime ultima = b->ultima();
            if (!ultima.isValid() || ultima >= limite) {
                ix.anadir({c.sub, c.nombre, b->origen, ultima});
                continue;
            }
            if (::unlinkat(carpeta, c.nombre.constData(), 0) == 0) {
                ++r.eliminadas;
                ix.quitar(k);
            } else if (errno == ENOENT) {
                ix.quitar(k);
            } else {
                r.fallos << QStringLiteral("No se puede eliminar %1: %2").arg(QDir::toNativeSeparators(ruta), textoErrno(errno));
            }
        }
        seguirCambio(ix, m);
    }
    if (m.tmp)
        r.temporales = limpiarTemporales(m, ahora, r.fallos);
    return r;
}

int eliminarAntiguas(int dias, const QDateTime& ahora)
{
    const ResultadoLimpieza r = limpiar(dias, ahora);
    if (!r.fallos.isEmpty())
        throw ErrorFichero(r.fallos.join(QStringLiteral("; ")));
    return r.eliminadas;
}

QList<CopiaPapelera> leer()
{
    QList<CopiaPapelera> copias;
    Maildir m = abrirExistente(nullptr);
    for (const char* sub : {"new", "cur"}) {
        const int carpeta = m.sub(sub).fd();
        if (carpeta < 0)
            continue;
        for (const QByteArray& nombre : nombresEn(carpeta)) {
            try {
                copias << copiaListada(carpeta, nombre, m.ruta(sub, nombre));
            } catch (const ErrorFichero&) {
            }
        }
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
    try {
        struct stat s {};
        return bool(abrirCopia(ruta, s));
    } catch (const ErrorFichero&) {
        return false;
    }
}

QByteArray mensajeOriginal(const QString& ruta)
{
    struct stat s {};
    const Descriptor d = abrirCopia(ruta, s);
    const QByteArray bytes = leerTodo(d.fd(), ruta);
    return bytes.sliced(leerBloque(bytes).largo);
}

void eliminar(const QString& ruta)
{
    const std::optional<Ubicacion> u = ubicar(ruta);
    if (!u)
        noEsCopia(ruta);
    const Maildir m = abrirExistente(nullptr);
    const int carpeta = m.fd(u->sub);
    struct stat s {};
    if (carpeta < 0 || ::fstatat(carpeta, u->nombre.constData(), &s, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(s.st_mode))
        noEsCopia(ruta);
    const QMutexLocker cierre(&candado());
    Indice& ix = indiceDe(m.base);
    const bool alDia = indiceAlDia(ix, m);
    if (::unlinkat(carpeta, u->nombre.constData(), 0) != 0)
        throw ErrorFichero(QStringLiteral("No se puede eliminar %1: %2").arg(QDir::toNativeSeparators(ruta), textoErrno(errno)));
    if (alDia) {
        ix.quitar(u->sub + '/' + u->nombre);
        seguirCambio(ix, m);
    }
}

} // namespace Papelera

void limpiarPapelera()
{
    try {
        const Papelera::ResultadoLimpieza r = Papelera::limpiar(configuracion.papeleraDias);
        if (r.eliminadas > 0)
            sucesoInfoNoImportante([&] { return QStringLiteral("Copias antiguas eliminadas de la Papelera: %1").arg(r.eliminadas); });
        for (const QString& fallo : r.fallos)
            sucesoErrorImportante([&] {
                return QStringLiteral("Error al eliminar copias antiguas de la Papelera: ") + textoError(ErrorFichero(fallo));
            });
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        sucesoErrorImportante([&] { return QStringLiteral("Error al eliminar copias antiguas de la Papelera: ") + textoError(e); });
    }
}
