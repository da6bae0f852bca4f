#pragma once
// A small HTTP/1.0 server on 127.0.0.1 and an ephemeral port, serving fixed bodies by path, for
// the updater's tests. One connection at a time, on a thread of its own.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vorn::test {

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(LoopbackHttpServer const&) = delete;
    LoopbackHttpServer& operator=(LoopbackHttpServer const&) = delete;

    // Serves body at path (e.g. "/v1/manifest.json"); without_length leaves Content-Length out.
    void serve(std::string const& path, std::string body, bool without_length = false);
    // Serves body at path one byte per pause, until the client goes away or the server stops.
    void serve_slowly(std::string const& path, std::string body, std::chrono::milliseconds pause);
    // Answers path with a redirect (302) to location, as given.
    void redirect(std::string const& path, std::string location);
    // "http://127.0.0.1:<port>" followed by path.
    std::string url(std::string const& path) const;

private:
    struct Response {
        std::string body;
        bool without_length = false;
        std::chrono::milliseconds pause {0};
        std::string location;
    };
    void run();
    void answer(int connection);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping {false};
    std::mutex m_mutex;
    std::map<std::string, Response> m_responses;
    std::thread m_thread;
};

}
