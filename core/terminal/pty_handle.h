#pragma once
// The owner's handle on its terminal session: kept in an agent adapter, a shell entry or a run
// entry. It starts empty, is filled by one spawn and emptied by kill; the shared state outlives
// both, so the owner can still describe the session after it ended. Every call is safe from any
// thread.

#include "terminal/pty_session.h"

#include <mutex>

namespace vorn {

class PtyHandle {
public:
    PtyHandle()
        : m_shared(make_shared_pty_state()) {}
    PtyHandle(PtyHandle const&) = delete;
    PtyHandle& operator=(PtyHandle const&) = delete;

    // Starts the session with this handle's shared state. One spawn per handle.
    Result<void> spawn(Host& host, PtySpawnRequest request);

    // The program's process id, from its start on; never cleared.
    std::optional<uint32_t> pid() const;
    SharedPtyState const& shared() const { return m_shared; }

    // PipeBroken "No PTY writer channel available" before the start and after a kill; PipeBroken
    // "channel closed" once the program has ended.
    Result<void> write(std::string_view bytes) const;
    // The copyable sending end, to write after letting go of the owner's lock; nullopt when write
    // would fail with "No PTY writer channel available".
    std::optional<PtyWriter> writer() const;
    // PipeBroken "No PTY master available" before the start and after a kill.
    Result<void> resize(uint16_t columns, uint16_t rows) const;
    // Kills the program (PtySession::kill, up to about 2 s), empties the handle and marks the
    // shared state Idle. Never fails; without a session it only marks Idle.
    void kill();
    // Empties the handle and gives its session, so the owner can kill it after releasing its
    // lock; the shared state is left to the session's end.
    std::shared_ptr<PtySession> take_session();
    std::shared_ptr<PtySession> session() const;

private:
    mutable std::mutex m_mutex;
    std::optional<uint32_t> m_pid;
    SharedPtyState m_shared;
    std::shared_ptr<PtySession> m_session;
};

}
