// Reads message 1 from a POP3 server under an address-space limit: the tests run it
// against servers that never end an answer, to show that what the client holds does
// not grow with what the server sends.
//   respuesta_hostil servidor usuario contrasena TOP|RETR margen-en-MB
// Exit 0: the answer was cut at its limit. 1: it ended (a hostile server never ends).
// 2: another failure of the session. 3: out of memory. 64/65: bad use, no session.
#include "check/ClientePOP3.h"
#include "check/MensajeCorreo.h"
#include "core/Errores.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Bytes of address space the process holds now.
[[maybe_unused]] rlim_t espacioActual()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<rlim_t>(statm.readAll().split(' ').value(0).toULongLong()) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication aplicacion(argc, argv);
    if (argc != 6)
        return 64;
    ClientePOP3 cliente;
    cliente.establecerServidor(QString::fromLocal8Bit(argv[1]));
    cliente.establecerUsuario(QString::fromLocal8Bit(argv[2]));
    cliente.establecerContrasena(QString::fromLocal8Bit(argv[3]));
    cliente.establecerTiempoEspera(5000);
    // What is shown here is the size limit: the time limit of an answer waits past it.
    cliente.establecerTiempoTotal(15 * 60 * 1000);
    MensajeCorreo mensaje;
    try {
        cliente.conectar();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 65;
    }

#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves its shadow memory up front and cannot run under a limit.
    const rlim_t tope = espacioActual() + static_cast<rlim_t>(std::atol(argv[5])) * 1024 * 1024;
    const rlimit limite{tope, tope};
    if (setrlimit(RLIMIT_AS, &limite) != 0)
        return 65;
#endif

    try {
        const bool leido = QByteArray(argv[4]) == "TOP" ? cliente.recuperarCabecera(1, mensaje) : cliente.recuperar(1, mensaje);
        std::printf("terminada %d\n", leido);
        return 1;
    } catch (const ErrorRespuestaExcesiva& e) {
        std::printf("ErrorRespuestaExcesiva : %s\n", e.what());
        return 0;
    } catch (const std::bad_alloc&) {
        std::printf("bad_alloc\n");
        return 3;
    } catch (const ErrorVelmoran& e) {
        std::printf("%s : %s\n", qPrintable(e.nombreClase()), e.what());
        return 2;
    }
}
