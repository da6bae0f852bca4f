#pragma once
// One program in a pseudo-terminal of its own. PtyProcess owns the master side and the child: it
// starts the program as the leader of a new session with the terminal's slave side as its
// controlling terminal (the size is set before the program starts), and it signals, reaps and
// resizes. Reading and writing the master belong to the one thread that owns the session
// (agent/pty_session.h); the calls here that touch the child are safe from any thread.

#include "base/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace vorn {

struct PtyCommand {
    std::string program; // looked up on PATH when it holds no "/"
    std::vector<std::string> arguments;
    std::filesystem::path working_directory;
    // Variables to set, or with nullopt to remove, on top of the inherited environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    uint16_t rows = 24;
    uint16_t columns = 80;
};

enum class PtyReadStatus { Data, WouldBlock, End };

struct PtyRead {
    PtyReadStatus status;
    size_t size = 0;
};

class PtyProcess {
public:
    // Errors: SpawnFailed "Failed to open PTY: {}" when no terminal pair can be made;
    // BinaryNotFound "{program} CLI not found in PATH"; PermissionDenied "Cannot execute {program}
    // binary"; SpawnFailed with the system's text for any other start failure (a working folder
    // that is a file, for one). The working folder is not checked here; callers check it first.
    static Result<PtyProcess> spawn(PtyCommand const& command);

    PtyProcess(PtyProcess&&) noexcept;
    PtyProcess& operator=(PtyProcess&&) noexcept;
    PtyProcess(PtyProcess const&) = delete;
    PtyProcess& operator=(PtyProcess const&) = delete;
    // A child still running is killed with its whole process group and reaped, so no program
    // outlives its terminal unseen and no zombie is left.
    ~PtyProcess();

    pid_t pid() const;
    // The master side, non-blocking. Valid while this object lives.
    int master_fd() const;
    // Becomes readable when the child exits (a pidfd), or -1 where the system has none; then
    // callers look now and then with try_wait().
    int exit_fd() const;

    // Non-blocking read and write of the master. End is the terminal's end of output (EIO once
    // every slave descriptor is closed) or any other read error.
    PtyRead read(std::span<char> buffer);
    // Bytes taken (possibly 0 when the terminal input is full), or PipeBroken with errno's text.
    Result<size_t> write(std::string_view bytes);

    Result<void> resize(uint16_t rows, uint16_t columns);

    // Sends the signal to the child's whole process group (the session it leads), also after the
    // leader was reaped, so members that outlive it can still be reached.
    void signal_group(int signal_number);
    // Reaps the child if it has ended, without blocking; its wait status once reaped.
    std::optional<int> try_wait();
    // Waits up to timeout for the child to end and reaps it; nullopt when it is still running.
    std::optional<int> wait_for(std::chrono::milliseconds timeout);
    // Blocks until the child ends and reaps it.
    int wait();

private:
    struct Child;
    PtyProcess(int master, std::unique_ptr<Child> child);
    void close_all();

    int m_master = -1;
    std::unique_ptr<Child> m_child;
};

}
