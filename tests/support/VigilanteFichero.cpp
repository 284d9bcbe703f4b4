/*
 * Counts the opens, closes after writing and renames onto one file through Linux inotify, watching
 * its folder so that a file replaced by a rename is still followed. cuenta drains every pending
 * event without blocking and adds them to running totals that persist between calls.
 */
#include "support/VigilanteFichero.h"

#include <QFileInfo>

#include <cerrno>
#include <stdexcept>
#include <sys/inotify.h>
#include <unistd.h>

VigilanteFichero::VigilanteFichero(const QString& ruta)
    : nombre_(QFileInfo(ruta).fileName())
{
    descriptor_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor_ < 0)
        throw std::runtime_error("inotify is not available");
    const QByteArray carpeta = QFileInfo(ruta).absolutePath().toLocal8Bit();
    // Watching the folder rather than the file keeps the watch valid when the file is replaced by
    // a rename.
    if (inotify_add_watch(descriptor_, carpeta.constData(), IN_OPEN | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        close(descriptor_);
        throw std::runtime_error("cannot watch the folder " + carpeta.toStdString());
    }
}

VigilanteFichero::~VigilanteFichero()
{
    close(descriptor_);
}

VigilanteFichero::Cuenta VigilanteFichero::cuenta()
{
    alignas(inotify_event) char bufer[8192];
    for (;;) {
        const ssize_t n = read(descriptor_, bufer, sizeof bufer);
        if (n < 0 && errno == EINTR)
            continue;
        // With the descriptor nonblocking, EAGAIN means no events are left.
        if (n < 0 && errno == EAGAIN)
            break;
        if (n <= 0)
            throw std::runtime_error("reading the inotify events failed");
        for (ssize_t i = 0; i < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(bufer + i);
            // Each record is the fixed header followed by len bytes of padded name.
            i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            // Skips events on other files and events on the folder itself, which carry no name.
            if (e->len == 0 || QString::fromLocal8Bit(e->name) != nombre_)
                continue;
            if (e->mask & IN_OPEN)
                ++cuenta_.aperturas;
            if (e->mask & IN_CLOSE_WRITE)
                ++cuenta_.escriturasDirectas;
            if (e->mask & IN_MOVED_TO)
                ++cuenta_.reemplazos;
        }
    }
    return cuenta_;
}
