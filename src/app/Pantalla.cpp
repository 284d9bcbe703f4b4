/*
 * Decides, before the toolkit starts, whether a window can open at all, and builds the Spanish
 * message shown when it cannot. hayPantalla reads the display environment variables in order: a
 * QT_QPA_PLATFORM that needs no display server, then Wayland, then X. For Wayland and X it turns
 * the display name into the server's local socket path. alcanzable then tries to connect to that
 * socket and closes it at once, so only reachability is learned.
 */
#include "app/Pantalla.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::string variable(const char* nombre)
{
    const char* v = std::getenv(nombre);
    return v ? std::string(v) : std::string();
}

// Connects to a local socket by path (abstract when it starts with '@').
bool alcanzable(const std::string& ruta)
{
    sockaddr_un direccion{};
    direccion.sun_family = AF_UNIX;
    // The path must leave room for the terminating NUL in sun_path, or the connect is not tried.
    if (ruta.size() + 1 > sizeof(direccion.sun_path))
        return false;
    socklen_t largo = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + ruta.size());
    std::memcpy(direccion.sun_path, ruta.data(), ruta.size());
    // For an abstract name the leading '@' becomes a NUL and the length excludes any terminator.
    // For a filesystem path, largo grows by one to cover the NUL that the zero-initialised address
    // already holds. For example, "/tmp/.X11-unix/X0" gives the offset plus 17 plus 1.
    if (ruta[0] == '@')
        direccion.sun_path[0] = '\0';
    else
        ++largo;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&direccion), largo) == 0;
    ::close(fd);
    return ok;
}

bool xAlcanzable(const std::string& display)
{
    // ":N", ":N.S" or "unix:N": the server's local socket. Any other form (a host, as over
    // SSH) is left to the toolkit.
    std::string resto;
    // Both tests mean "starts with". For example, ":1.0" leaves "1.0", the number is "1", and
    // "/tmp/.X11-unix/X1" is tried first as a file, then as the abstract "@/tmp/.X11-unix/X1".
    if (display.rfind(':', 0) == 0)
        resto = display.substr(1);
    else if (display.rfind("unix:", 0) == 0)
        resto = display.substr(5);
    else
        return true;
    const std::string numero = resto.substr(0, resto.find('.'));
    if (numero.empty() || numero.find_first_not_of("0123456789") != std::string::npos)
        return true;
    const std::string ruta = "/tmp/.X11-unix/X" + numero;
    return alcanzable(ruta) || alcanzable('@' + ruta);
}

bool waylandAlcanzable(const std::string& display)
{
    // An absolute name is used as it is; any other is taken relative to XDG_RUNTIME_DIR.
    // "wayland-0" becomes "$XDG_RUNTIME_DIR/wayland-0", and with no runtime folder the display
    // counts as unreachable.
    if (display[0] == '/')
        return alcanzable(display);
    const std::string carpeta = variable("XDG_RUNTIME_DIR");
    return !carpeta.empty() && alcanzable(carpeta + '/' + display);
}

} // namespace

std::string textoSinPantalla()
{
    std::string motivo;
    const std::string wayland = variable("WAYLAND_DISPLAY");
    const std::string x = variable("DISPLAY");
    // DISPLAY is named first when both are set, although hayPantalla tries Wayland first.
    if (!x.empty())
        motivo = "No hay pantalla: DISPLAY=" + x + " no corresponde a ninguna sesión gráfica en marcha.\n";
    else if (!wayland.empty())
        motivo = "No hay pantalla: WAYLAND_DISPLAY=" + wayland + " no corresponde a ninguna sesión gráfica en marcha.\n";
    else
        motivo = "No hay pantalla: la ventana de velmoran necesita una sesión gráfica (DISPLAY o WAYLAND_DISPLAY).\n";
    return motivo
        + "Sin ventana, la comprobación del correo se hace con:  velmoran --comprobar\n"
          "Todas las opciones: velmoran --help. Para comprobar cada 10 minutos, vea en el README el temporizador de systemd.";
}

bool hayPantalla()
{
    const std::string plataforma = variable("QT_QPA_PLATFORM");
    // A platform of the toolkit's own that needs no display server (offscreen, vnc...).
    if (!plataforma.empty() && plataforma.rfind("xcb", 0) != 0 && plataforma.rfind("wayland", 0) != 0)
        return true;
    const std::string wayland = variable("WAYLAND_DISPLAY");
    // Wayland is skipped when the platform is forced to xcb, so only the X display decides then.
    if (!wayland.empty() && plataforma.rfind("xcb", 0) != 0 && waylandAlcanzable(wayland))
        return true;
    const std::string x = variable("DISPLAY");
    return !x.empty() && xAlcanzable(x);
}
