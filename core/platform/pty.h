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

enum class PtyReadStatus { Data,
    WouldBlock,
    End };

struct PtyRead {
    PtyReadStatus status;
    size_t size = 0;
};

// One non-blocking write to a terminal's master side (master_fd() below): bytes taken, possibly 0
// when the terminal input is full, or PipeBroken with errno's text.
Result<size_t> write_terminal_input(int master_fd, std::string_view bytes);

class PtyProcess {
public:
    // Errors: SpawnFailed "Failed to open PTY: {}" when no terminal pair can be made;
    // BinaryNotFound "{program} CLI not found in PATH"; PermissionDenied "Cannot execute {program}
    // binary"; InvalidPath with the folder when the working folder is missing or cannot be
    // entered; SpawnFailed with the system's text for any other start failure (a working folder
    // that is a file, for one).
    static Result<PtyProcess> spawn(PtyCommand const& command);

    PtyProcess(PtyProcess&&) noexcept;
    PtyProcess& operator=(PtyProcess&&) noexcept;
    PtyProcess(PtyProcess const&) = delete;
    PtyProcess& operator=(PtyProcess const&) = delete;
    // What is left of the child's process group is killed and the child reaped, so no program
    // outlives its terminal unseen and no zombie is left.
    ~PtyProcess();

    pid_t pid() const;
    // The master side, non-blocking. Valid while this object lives.
    int master_fd() const;
    // Becomes readable when the child exits (a pidfd), or -1 where the system has none; then
    // callers look now and then with exit_status().
    int exit_fd() const;

    // Non-blocking read and write of the master. End is the terminal's end of output (EIO once
    // every slave descriptor is closed) or any other read error.
    PtyRead read(std::span<char> buffer);
    // Bytes taken (possibly 0 when the terminal input is full), or PipeBroken with errno's text.
    Result<size_t> write(std::string_view bytes) { return write_terminal_input(m_master, bytes); }

    Result<void> resize(uint16_t rows, uint16_t columns);

    // Exit and reaping are kept apart. The child's exit is noticed without reaping it: until it is
    // reaped, the exited leader stays a zombie that keeps its process id, and with it the number of
    // its process group and session, reserved for us. Signals go to the group only while that
    // holds; once reaped, the number may belong to someone else, and signal_group does nothing.

    // Sends the signal to the child's whole process group (the session it leads); nothing once the
    // child was reaped.
    void signal_group(int signal_number);
    // True while a process other than the exited leader is left in the child's group; false once
    // the child was reaped.
    bool group_has_others();
    // The child's wait status once it has exited, without blocking and without reaping it.
    std::optional<int> exit_status();
    // Waits up to timeout for the child to exit, without reaping it; nullopt while it runs.
    std::optional<int> wait_exit_for(std::chrono::milliseconds timeout);
    // Waits for the child to exit and reaps it (once; later calls answer the same status). Signal
    // what is left of the group first: after this, nothing can be.
    int reap();

private:
    struct Child;
    PtyProcess(int master, std::unique_ptr<Child> child);
    void close_all();

    int m_master = -1;
    std::unique_ptr<Child> m_child;
};

}
