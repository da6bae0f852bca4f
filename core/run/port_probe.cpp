#include "run/port_probe.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorn {

Json to_json(PortStatus const& status) { return Json {{"available", status.available}, {"pid", nullptr}}; }

namespace {

// Whether a server could listen on the port at this loopback address. An address family the
// system does not offer (no IPv6) holds nothing and counts as free.
bool bindable(int family, uint16_t port)
{
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno == EAFNOSUPPORT && family == AF_INET6;
    // As servers bind: a port whose last connection is only waiting out its close (TIME_WAIT)
    // is free for a new server, while one that something listens on is not.
    int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    int bound = -1;
    if (family == AF_INET) {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        int only = 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    int error_number = errno;
    ::close(fd);
    if (bound == 0)
        return true;
    return family == AF_INET6 && error_number == EADDRNOTAVAIL;
}

}

PortStatus check_port(uint16_t port)
{
    // A server on "localhost" may listen on 127.0.0.1 or on [::1]; either holds the port. Port 0
    // asks the system for any free port, so each probe picks its own.
    return PortStatus {bindable(AF_INET, port) && bindable(AF_INET6, port)};
}

}
