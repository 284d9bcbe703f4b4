/*
 * Holds a loopback port that refuses connections by binding a socket without listening. Binding
 * with port zero lets the kernel pick a free port, which getsockname then reads back.
 */
#include "support/PuertoCerrado.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

PuertoCerrado::PuertoCerrado()
{
    // SOCK_CLOEXEC keeps the descriptor out of child processes.
    descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof direccion;
    if (descriptor_ < 0 || ::bind(descriptor_, reinterpret_cast<sockaddr*>(&direccion), largo) != 0
        || ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0) {
        // errno is read before close, which could change it.
        const std::string motivo = std::strerror(errno);
        if (descriptor_ >= 0)
            ::close(descriptor_);
        throw std::runtime_error("no port could be held on 127.0.0.1: " + motivo);
    }
    puerto_ = ntohs(direccion.sin_port);
}

PuertoCerrado::~PuertoCerrado()
{
    ::close(descriptor_);
}
