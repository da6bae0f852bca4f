/*
 * Keeps one session pointer and its pid behind a mutex that is held just long enough to copy or
 * swap them. Starting, writing, resizing and killing then work on the local pointer with the mutex
 * released, so a full input queue or a slow kill does not block other callers.
 */
#include "terminal/pty_handle.h"

#include <algorithm>

namespace vorn {

Result<void> PtyHandle::spawn(Host& host, PtySpawnRequest request)
{
    // A failed start returns here, before the handle changes: an earlier session and pid stay in
    // place.
    auto session = TRY(PtySession::spawn(host, std::move(request), m_shared));
    std::shared_ptr<PtySession> previous;
    {
        std::lock_guard lock(m_mutex);
        m_pid = session->pid();
        previous = std::exchange(m_session, std::move(session));
    }
    // An owner spawns once per handle; a session left from an earlier spawn is ended here,
    // outside the handle's lock, rather than left running with no way to reach it.
    previous.reset();
    return {};
}

std::optional<uint32_t> PtyHandle::pid() const
{
    std::lock_guard lock(m_mutex);
    return m_pid;
}

std::shared_ptr<PtySession> PtyHandle::session() const
{
    std::lock_guard lock(m_mutex);
    return m_session;
}

std::optional<PtyWriter> PtyHandle::writer() const
{
    // This copy keeps the session alive even if another thread empties the handle meanwhile.
    auto current = session();
    if (!current)
        return std::nullopt;
    return current->writer();
}

Result<void> PtyHandle::write(std::string_view bytes) const
{
    auto sender = writer();
    if (!sender)
        return AppError {ErrorKind::PipeBroken, "No PTY writer channel available"};
    return sender->write(bytes);
}

Result<void> PtyHandle::resize(uint16_t columns, uint16_t rows) const
{
    auto current = session();
    if (!current)
        return AppError {ErrorKind::PipeBroken, "No PTY master available"};
    return current->resize(columns, rows);
}

std::shared_ptr<PtySession> PtyHandle::take_session()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_session, nullptr);
}

void PtyHandle::kill()
{
    // Taking the session first means that of two concurrent kills one ends it; the other finds
    // null and goes straight to settling the state, possibly before the program has exited.
    if (auto current = take_session())
        current->kill();
    m_shared->with([](PtySharedState& state) { state.settle(); });
}

}
