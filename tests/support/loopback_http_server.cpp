#include "support/loopback_http_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vorn::test {

LoopbackHttpServer::LoopbackHttpServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so servers running side by side do not collide.
    // getsockname() below writes the chosen port back into address.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(m_listener, 16) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    m_port = ntohs(address.sin_port);
    // The thread starts last, because run() needs the listening socket.
    m_thread = std::thread([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The order matters: the flag ends the loop, join waits for the thread, and only then is the
    // socket closed that the thread polls. An answer in progress can delay the join.
    m_stopping = true;
    m_thread.join();
    ::close(m_listener);
}

void LoopbackHttpServer::serve(std::string const& path, std::string body, bool without_length)
{
    std::lock_guard lock(m_mutex);
    // A second call for the same path replaces the earlier answer.
    m_responses[path] = Response {std::move(body), without_length};
}

void LoopbackHttpServer::serve_slowly(std::string const& path, std::string body, std::chrono::milliseconds pause)
{
    std::lock_guard lock(m_mutex);
    m_responses[path] = Response {std::move(body), false, pause};
}

void LoopbackHttpServer::redirect(std::string const& path, std::string location)
{
    std::lock_guard lock(m_mutex);
    // A location that is not empty is what marks an entry as a redirect in answer().
    m_responses[path] = Response {.location = std::move(location)};
}

std::string LoopbackHttpServer::url(std::string const& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackHttpServer::run()
{
    while (!m_stopping) {
        pollfd waiting {m_listener, POLLIN, 0};
        // The wait ends after 50 ms without a connection, so that m_stopping is looked at again.
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        answer(connection);
        ::close(connection);
    }
}

void LoopbackHttpServer::answer(int connection)
{
    std::string request;
    char buffer[4096];
    // The blank line ends the request's head, and a body is not waited for. The size limit stops a
    // request that never sends one.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd readable {connection, POLLIN, 0};
        // A client that stays silent for five seconds is dropped without an answer.
        if (::poll(&readable, 1, 5000) <= 0)
            return;
        auto count = ::read(connection, buffer, sizeof(buffer));
        if (count <= 0)
            return;
        request.append(buffer, static_cast<size_t>(count));
    }
    // In "GET /a.bin HTTP/1.1" the spaces are at 3 and 10, so start is 4 and the path has 6
    // characters. Without a space, npos + 1 wraps to 0 and the whole request becomes the path.
    auto start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    std::string head;
    std::string body;
    std::chrono::milliseconds pause {0};
    {
        // The answer is copied out under the lock, so that a slow send does not block a test
        // calling serve().
        std::lock_guard lock(m_mutex);
        auto found = m_responses.find(path);
        if (found == m_responses.end()) {
            head = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n";
        } else if (!found->second.location.empty()) {
            head = "HTTP/1.0 302 Found\r\nLocation: " + found->second.location + "\r\nContent-Length: 0\r\n";
        } else {
            body = found->second.body;
            pause = found->second.pause;
            head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n";
            // Without a length, the client learns where the body ends only from the closing
            // connection.
            if (!found->second.without_length)
                head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        }
    }
    std::string response = head + "Connection: close\r\n\r\n" + body;
    size_t sent = 0;
    // Slow sending starts at the body: 120 bytes with a body of 3 give 117. Without a pause the
    // mark is the end, which the loop never reaches.
    size_t slow_from = pause.count() > 0 ? response.size() - body.size() : response.size();
    while (sent < response.size()) {
        if (sent >= slow_from) {
            if (m_stopping)
                return;
            std::this_thread::sleep_for(pause);
        }
        // The head goes out in pieces as large as possible but not past the mark; from there on,
        // each byte waits for its own pause.
        size_t piece = sent >= slow_from ? 1 : std::min(response.size(), slow_from) - sent;
        // MSG_NOSIGNAL turns a client that hung up into a failed send; otherwise SIGPIPE could end
        // the test program. A send may also take only part of the piece.
        auto count = ::send(connection, response.data() + sent, piece, MSG_NOSIGNAL);
        if (count <= 0)
            return;
        sent += static_cast<size_t>(count);
    }
}

}
