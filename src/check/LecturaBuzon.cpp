/*
 * Reads a local mailbox, either a folder of one message per file (its cur and new sub-folders when
 * present, otherwise the folder itself) or a single mbox file, and hands each message's bytes to a
 * callback, counting in a ResumenBuzon what was read, too large, unreadable or not a message.
 * Recorrido holds the callback, the options and the running summary; its folder walk reads whole
 * files, its mbox walk splits one stream on "From " lines. Files are opened through
 * abrirFicheroNormal, which keeps only regular files and reports failures as reasons in words;
 * only a failure of the whole walk (the start path, a folder listing, an mbox read error) raises
 * ErrorFichero. The options' detener is polled between files, between mbox blocks, on interrupted
 * reads and before each mbox message is handed over; a stop marks the summary interrupted with
 * what was left. datosDeMensaje turns one message's bytes into a TDatosEmail.
 */
#include "check/LecturaBuzon.h"

#include "check/MensajeCorreo.h"
#include "check/SesionCorreo.h"
#include "core/Errores.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Common errno values get Spanish words; any other falls back to the system's text.
QString motivoSistema(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("permiso denegado");
    case ENOENT:
        return QStringLiteral("no existe");
    case ELOOP:
        return QStringLiteral("demasiados enlaces simbólicos seguidos (un bucle de enlaces)");
    case ENOTDIR:
        return QStringLiteral("una parte de la ruta no es una carpeta");
    case EIO:
        return QStringLiteral("error de entrada/salida");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("demasiados ficheros abiertos");
    case ENAMETOOLONG:
        return QStringLiteral("el nombre es demasiado largo");
    default:
        return qt_error_string(error);
    }
}

const QString noEsFicheroNormal = QStringLiteral("no es un fichero normal");

// Owns one descriptor and closes it on destruction; -1 means none. Move-only, so each descriptor
// is closed once.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& otro) noexcept : fd_(std::exchange(otro.fd_, -1)) {}
    int fd() const { return fd_; }

private:
    int fd_;
};

// Opens without waiting for a writer (a FIFO) or taking a terminal; only a regular file is
// kept, checked on what was opened so a name swapped meanwhile cannot slip through.
// Returns the descriptor, or -1 with the reason (esCarpeta for a folder, not a failure).
int abrirFicheroNormal(int carpeta, const char* nombre, struct stat& st, bool& esCarpeta, QString& motivo)
{
    esCarpeta = false;
    int fd;
    // An open interrupted by a signal is simply retried.
    do
        fd = ::openat(carpeta, nombre, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        motivo = motivoSistema(errno);
        return -1;
    }
    // fstat on the opened descriptor, so the type check applies to what was actually opened, not
    // to a name that may have changed.
    if (::fstat(fd, &st) != 0) {
        motivo = motivoSistema(errno);
        ::close(fd);
        return -1;
    }
    // A folder sets esCarpeta so callers can skip it without counting a failure.
    if (!S_ISREG(st.st_mode)) {
        esCarpeta = S_ISDIR(st.st_mode);
        motivo = noEsFicheroNormal;
        ::close(fd);
        return -1;
    }
    // O_NONBLOCK was needed only for the open; it is cleared so later reads wait as usual.
    const int banderas = ::fcntl(fd, F_GETFL);
    if (banderas < 0 || ::fcntl(fd, F_SETFL, banderas & ~O_NONBLOCK) < 0) {
        motivo = motivoSistema(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Bien: bytes read; Fin: end of file; Error: errno holds the cause; Detenida: detener asked to
// stop during an interrupted read.
enum class Lectura { Bien, Fin, Error, Detenida };

// One read() of at most n bytes; a signal that does not ask to stop is not a failure.
Lectura leerTrozo(int fd, char* destino, qsizetype n, qsizetype& leidos, const OpcionesBuzon& o)
{
    for (;;) {
        const ssize_t r = ::read(fd, destino, static_cast<size_t>(n));
        if (r > 0) {
            leidos = r;
            return Lectura::Bien;
        }
        if (r == 0)
            return Lectura::Fin;
        // errno is left as read() set it, for the caller's reason.
        if (errno != EINTR)
            return Lectura::Error;
        if (o.detener && o.detener())
            return Lectura::Detenida;
    }
}

// Names compare as raw bytes, so the order does not depend on locale.
struct Entrada {
    QByteArray nombre;
    unsigned char tipo; // as the listing says: DT_REG, DT_LNK, DT_UNKNOWN...
    bool operator<(const Entrada& otra) const { return nombre < otra.nombre; }
};

// The folder's descriptor stays open so its files are opened and examined relative to it.
struct Carpeta {
    QString ruta;
    Descriptor fd;
    std::vector<Entrada> entradas;
};

// The names in a folder, in byte order, without its sub-folders when the listing says so.
Carpeta listarCarpeta(const QString& ruta)
{
    const QByteArray nativa = QFile::encodeName(ruta);
    Descriptor fd(::open(nativa.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.fd() < 0)
        throw ErrorFichero(QStringLiteral("No se puede leer la carpeta %1: %2").arg(ruta, motivoSistema(errno)));
    // fdopendir takes over the descriptor it is given and closedir closes it, so it gets a copy;
    // the original must stay open for the later openat and fstatat calls.
    const int copia = ::dup(fd.fd());
    DIR* d = copia < 0 ? nullptr : ::fdopendir(copia);
    if (!d) {
        const int error = errno;
        if (copia >= 0)
            ::close(copia);
        throw ErrorFichero(QStringLiteral("No se puede leer la carpeta %1: %2").arg(ruta, motivoSistema(error)));
    }
    Carpeta c{ruta, std::move(fd), {}};
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e)
            break;
        // Entries of unknown type are kept and examined when they are read.
        if (e->d_type == DT_DIR || std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        c.entradas.push_back({QByteArray(e->d_name), e->d_type});
    }
    const int error = errno;
    ::closedir(d);
    if (error != 0)
        throw ErrorFichero(QStringLiteral("No se puede leer la carpeta %1: %2").arg(ruta, motivoSistema(error)));
    std::sort(c.entradas.begin(), c.entradas.end());
    return c;
}

// Follows symbolic links, so a link to a folder counts as a folder.
bool esCarpeta(const QString& ruta)
{
    struct stat st {};
    return ::stat(QFile::encodeName(ruta).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Recorrido {
public:
    Recorrido(const std::function<void(const QByteArray&)>& cada, const OpcionesBuzon& o) : cada_(cada), o_(o) {}

    bool detenida() const { return o_.detener && o_.detener(); }

    // Every unreadable file is counted; only the first ilegiblesNombrados get a reason in the
    // list.
    void ilegible(const QString& ruta, const QString& motivo)
    {
        ++r.ilegibles;
        if (r.motivosIlegibles.size() < ilegiblesNombrados)
            r.motivosIlegibles << ruta + QStringLiteral(": ") + motivo;
    }

    // Bytes that fail pareceMensaje are counted and never reach the callback.
    void entregar(const QByteArray& bytes)
    {
        if (!pareceMensaje(bytes)) {
            ++r.noMensajes;
            return;
        }
        cada_(bytes);
        ++r.leidos;
    }

    // False when the walk was stopped in the middle of the file.
    bool leerFichero(const Carpeta& c, const Entrada& e)
    {
        const QString ruta = c.ruta + QLatin1Char('/') + QFile::decodeName(e.nombre);
        struct stat st {};
        // Entries listed as regular files go straight to the open; the others are examined first,
        // following links.
        if (e.tipo != DT_REG) {
            // A device is not even opened: opening some of them does something.
            if (::fstatat(c.fd.fd(), e.nombre.constData(), &st, 0) != 0) {
                // errno after fstatat: ENOENT on a link means its target is missing.
                ilegible(ruta, errno == ENOENT && e.tipo == DT_LNK ? QStringLiteral("enlace a algo que no existe") : motivoSistema(errno));
                return true;
            }
            // A folder reached through a link is skipped without a count.
            if (S_ISDIR(st.st_mode))
                return true;
            if (!S_ISREG(st.st_mode)) {
                ilegible(ruta, noEsFicheroNormal);
                return true;
            }
        }
        bool carpeta = false;
        QString motivo;
        // Opened and checked again even after fstatat, since the name may have changed in between.
        const Descriptor fd(abrirFicheroNormal(c.fd.fd(), e.nombre.constData(), st, carpeta, motivo));
        if (fd.fd() < 0) {
            if (!carpeta)
                ilegible(ruta, motivo);
            return true;
        }
        // A file already over the limit is counted as large without being read.
        if (st.st_size > o_.limiteMensaje) {
            ++r.grandes;
            return true;
        }
        // The size is only a hint: the file may grow while it is read.
        QByteArray bytes(static_cast<qsizetype>(st.st_size) + 1, Qt::Uninitialized);
        qsizetype total = 0;
        for (;;) {
            // Grows by doubling, capped at limiteMensaje + 1, so a read can always go one byte
            // past the limit and show it. A 1000-byte file gets 1001 bytes: reading 1000, then end
            // of file, settles it without a resize.
            if (total == bytes.size())
                bytes.resize(std::min(bytes.size() * 2, o_.limiteMensaje + 1));
            qsizetype n = 0;
            // A stop inside the file returns false, so the file counts among those left unread.
            switch (leerTrozo(fd.fd(), bytes.data() + total, bytes.size() - total, n, o_)) {
            case Lectura::Bien:
                total += n;
                if (total > o_.limiteMensaje) {
                    ++r.grandes;
                    return true;
                }
                continue;
            case Lectura::Fin:
                break;
            case Lectura::Error:
                ilegible(ruta, motivoSistema(errno));
                return true;
            case Lectura::Detenida:
                return false;
            }
            break;
        }
        // Keeps only the bytes actually read.
        bytes.truncate(total);
        entregar(bytes);
        return true;
    }

    // quedan starts at the entries of every folder; on a stop it still includes the entry in
    // course, so ficherosSinLeer counts it.
    void recorrerCarpetas(std::vector<Carpeta>& carpetas)
    {
        qsizetype quedan = 0;
        for (const Carpeta& c : carpetas)
            quedan += static_cast<qsizetype>(c.entradas.size());
        for (const Carpeta& c : carpetas)
            for (const Entrada& e : c.entradas) {
                if (detenida() || !leerFichero(c, e)) {
                    r.interrumpido = true;
                    r.ficherosSinLeer = quedan;
                    return;
                }
                --quedan;
            }
    }

    // mbox: a line "From " after a blank line (or first) starts a message; ">From " lines
    // written to escape one get one ">" fewer back. Read in blocks: a line is held only up
    // to its first bytes, which decide what it is; the rest goes straight to the message,
    // or nowhere when it is a "From " line or the message is already past the limit.
    void recorrerMbox(const QString& ruta, int fd, qint64 tamano)
    {
        r.esMbox = true;
        // A line's first 1024 bytes are enough to tell a "From " line or an escaped one from any
        // other.
        constexpr qsizetype bloque = 64 * 1024;
        constexpr qsizetype cabezaLinea = 1024;
        QByteArray buffer(bloque, Qt::Uninitialized);
        QByteArray cabeza;
        // enCabeza: the current line's start is being gathered; restoAlMensaje: the rest of the
        // current line joins the message (false on a "From " line). anteriorVacia starts true so a
        // "From " first line opens a message.
        bool enCabeza = true;
        bool restoAlMensaje = false;
        bool anteriorVacia = true;
        bool dentro = false;
        bool antesDelPrimero = false; // something other than blank lines before the first "From "
        bool excedido = false;
        QByteArray actual;
        // Byte offsets in the file: posicion of the block, inicioLinea of the current line,
        // inicioActual of the current message's "From " line, used for bytesSinLeer.
        qint64 posicion = 0;
        qint64 inicioLinea = 0;
        qint64 inicioActual = 0;

        // Before the first "From " nothing is kept; only whether anything but blank lines appeared
        // is noted.
        const auto agregar = [&](QByteArrayView trozo) {
            if (!dentro) {
                antesDelPrimero = antesDelPrimero || !trozo.trimmed().isEmpty();
                return;
            }
            if (excedido)
                return;
            // Past the limit the message's bytes are dropped and the rest of it is ignored;
            // terminar then counts it as large.
            if (actual.size() + trozo.size() > o_.limiteMensaje) {
                excedido = true;
                actual = QByteArray();
                return;
            }
            // Grown by hand: doubling past the limit would hold twice what is kept.
            if (actual.capacity() < actual.size() + trozo.size())
                actual.reserve(std::min(std::max(actual.size() + trozo.size(), 2 * actual.capacity()), o_.limiteMensaje));
            actual += trozo;
        };
        // False when the walk stops before this message.
        const auto terminar = [&] {
            if (!dentro)
                return true;
            if (detenida())
                return false;
            if (excedido)
                ++r.grandes;
            else
                entregar(actual);
            actual.clear();
            excedido = false;
            return true;
        };
        // Inside a message, bytesSinLeer counts from its "From " line: with tamano 5000 and a
        // message starting at 3000, 2000 bytes. Otherwise it counts from the current block's
        // start.
        const auto detener = [&] {
            r.interrumpido = true;
            r.bytesSinLeer = std::max<qint64>(0, tamano - (dentro ? inicioActual : posicion));
        };
        // False when the walk stops.
        const auto decidir = [&] {
            // A "From " line after a blank line (or at the start) ends the previous message and
            // opens a new one; the line itself is not part of either.
            if (anteriorVacia && cabeza.startsWith("From ")) {
                if (!terminar())
                    return false;
                dentro = true;
                inicioActual = inicioLinea;
                anteriorVacia = false;
                restoAlMensaje = false;
                return true;
            }
            // Only a line that is exactly "\n" or "\r\n" is blank; a head cut at 1024 bytes never
            // is.
            anteriorVacia = cabeza == "\n" || cabeza == "\r\n";
            // One ">" is removed from a line of ">" signs followed by "From ": ">>From x" becomes
            // ">From x".
            qsizetype mayores = 0;
            while (mayores < cabeza.size() && cabeza[mayores] == '>')
                ++mayores;
            if (mayores > 0 && QByteArrayView(cabeza).sliced(mayores).startsWith("From "))
                cabeza.remove(0, 1);
            agregar(cabeza);
            restoAlMensaje = true;
            return true;
        };

        for (;;) {
            if (detenida()) {
                detener();
                return;
            }
            qsizetype n = 0;
            const Lectura l = leerTrozo(fd, buffer.data(), bloque, n, o_);
            if (l == Lectura::Detenida) {
                detener();
                return;
            }
            if (l == Lectura::Error)
                throw ErrorFichero(QStringLiteral("No se puede leer %1: %2").arg(ruta, motivoSistema(errno)));
            if (l == Lectura::Fin)
                break;
            const char* datos = buffer.constData();
            qsizetype p = 0;
            // Splits the block at newlines; a line without one continues into the next block.
            while (p < n) {
                const auto* salto = static_cast<const char*>(std::memchr(datos + p, '\n', static_cast<size_t>(n - p)));
                const qsizetype finLinea = salto ? salto - datos + 1 : n;
                if (enCabeza) {
                    if (cabeza.isEmpty())
                        inicioLinea = posicion + p;
                    // The head never grows past cabezaLinea bytes in total.
                    const qsizetype hasta = std::min(finLinea, p + cabezaLinea - cabeza.size());
                    cabeza.append(datos + p, hasta - p);
                    p = hasta;
                    const bool completa = cabeza.endsWith('\n');
                    // A full head of an unfinished line leaves enCabeza false, so the rest of that
                    // line takes the else branch.
                    if (completa || cabeza.size() == cabezaLinea) {
                        if (!decidir()) {
                            detener();
                            return;
                        }
                        cabeza.clear();
                        enCabeza = completa;
                    }
                } else {
                    if (restoAlMensaje)
                        agregar(QByteArrayView(datos + p, finLinea - p));
                    p = finLinea;
                    // After a newline the next byte starts a new line's head.
                    enCabeza = salto != nullptr;
                }
            }
            posicion += n;
        }
        // A last line without a newline is decided at end of file.
        if (!cabeza.isEmpty() && !decidir()) {
            detener();
            return;
        }
        // Text before the first "From " counts once as something that is not a message.
        if (antesDelPrimero)
            ++r.noMensajes;
        // The last message is handed over here, since no "From " line follows it.
        if (!terminar())
            detener();
    }

    ResumenBuzon r;

private:
    const std::function<void(const QByteArray&)>& cada_;
    const OpcionesBuzon& o_;
};

} // namespace

// After an optional mbox "From " line, the first line must begin a header field: "Subject: hi" and
// "Subject : hi" pass, ": x" and "Hello world" fail.
bool pareceMensaje(QByteArrayView bytes)
{
    qsizetype inicio = 0;
    if (bytes.startsWith("From ")) {
        const qsizetype salto = bytes.indexOf('\n');
        if (salto < 0)
            return false;
        inicio = salto + 1;
    }
    // The field name: printable characters but ':', then ':' (spaces before it are an old form).
    qsizetype i = inicio;
    while (i < bytes.size() && bytes[i] > ' ' && bytes[i] < 127 && bytes[i] != ':')
        ++i;
    if (i == inicio)
        return false;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t'))
        ++i;
    if (i >= bytes.size() || bytes[i] != ':')
        return false;
    // Binary data: a NUL before the blank line that ends the header.
    for (qsizetype j = inicio; j < bytes.size(); ++j) {
        if (bytes[j] == '\0')
            return false;
        if (bytes[j] == '\n' && (bytes.sliced(j + 1).startsWith("\n") || bytes.sliced(j + 1).startsWith("\r\n")))
            return true;
    }
    // Text with no blank line and no NUL still counts as a message.
    return true;
}

ResumenBuzon recorrerBuzon(const QString& ruta, const std::function<void(const QByteArray&)>& cada, const OpcionesBuzon& opciones)
{
    Recorrido recorrido(cada, opciones);
    const QByteArray nativa = QFile::encodeName(ruta);
    struct stat st {};
    // stat follows links, so a link to a folder or file is read as its target.
    if (::stat(nativa.constData(), &st) != 0)
        throw ErrorFichero(QStringLiteral("No se puede leer %1: %2").arg(ruta, motivoSistema(errno)));
    if (S_ISDIR(st.st_mode)) {
        // Every folder is listed before anything is handed over: one that cannot be read
        // fails the whole walk, not half of it.
        std::vector<Carpeta> carpetas;
        // cur is walked before new; when neither exists the folder itself holds the messages.
        for (const char* sub : {"/cur", "/new"})
            if (esCarpeta(ruta + QLatin1String(sub)))
                carpetas.push_back(listarCarpeta(ruta + QLatin1String(sub)));
        if (carpetas.empty())
            carpetas.push_back(listarCarpeta(ruta));
        recorrido.recorrerCarpetas(carpetas);
        return std::move(recorrido.r);
    }
    if (!S_ISREG(st.st_mode))
        throw ErrorFichero(QStringLiteral("No se puede leer %1: no es una carpeta ni un fichero normal").arg(ruta));
    bool carpeta = false;
    QString motivo;
    // A relative path is resolved against the current directory, as the stat above did; the open
    // checks the type again on what it opened.
    const Descriptor fd(abrirFicheroNormal(AT_FDCWD, nativa.constData(), st, carpeta, motivo));
    if (fd.fd() < 0)
        throw ErrorFichero(QStringLiteral("No se puede leer %1: %2").arg(ruta, motivo));
    // st was refilled by the fstat in abrirFicheroNormal, so the size is the opened file's.
    recorrido.recorrerMbox(ruta, fd.fd(), static_cast<qint64>(st.st_size));
    return std::move(recorrido.r);
}

TDatosEmail datosDeMensaje(const QByteArray& bytes)
{
    MensajeCorreo m;
    m.cargar(bytes);
    TDatosEmail d;
    tomarCabeceraDe(m, d);
    // The size is the message's byte count.
    d.TAMANO = static_cast<double>(bytes.size());
    tomarPartesDe(m, d, true, true);
    d.IP = obtenerIPOrigen(m.lineasCabecera());
    tomarDetalleDe(m, d);
    return d;
}
