#include "terminal/pty_input.h"

#include "base/ignore_error.h"
#include "platform/pty.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vorn {

Result<std::shared_ptr<PtyInput>> PtyInput::create()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return AppError {ErrorKind::SpawnFailed, "Failed to take PTY writer: " + os_error_text(errno)};
    return std::make_shared<PtyInput>(fds[0], fds[1]);
}

PtyInput::~PtyInput()
{
    ::close(m_wake_read);
    ::close(m_wake_write);
}

PtyInput::Direct PtyInput::write_directly(std::string& bytes)
{
    std::lock_guard lock(m_direct_mutex);
    if (m_terminal < 0 || m_writing || !m_channel.empty())
        return Direct::No;
    size_t written = 0;
    while (written < bytes.size()) {
        auto taken = write_terminal_input(m_terminal, std::string_view(bytes).substr(written));
        if (!taken || *taken == 0)
            break;
        written += *taken;
    }
    if (written == bytes.size())
        return Direct::Written;
    // A full terminal (or one that refuses input, which the I/O thread then finds out): the rest
    // goes first in the queue, which is empty and open while the terminal is attached.
    bytes.erase(0, written);
    if (!m_channel.try_send(std::move(bytes)))
        return Direct::No;
    wake();
    return Direct::Queued;
}

bool PtyInput::send(std::string bytes)
{
    if (write_directly(bytes) != Direct::No)
        return true;
    if (!m_channel.send(std::move(bytes)))
        return false;
    wake();
    return true;
}

bool PtyInput::try_send(std::string bytes)
{
    if (write_directly(bytes) != Direct::No)
        return true;
    if (!m_channel.try_send(std::move(bytes)))
        return false;
    wake();
    return true;
}

std::optional<std::string> PtyInput::try_receive()
{
    std::lock_guard lock(m_direct_mutex);
    auto message = m_channel.try_receive();
    if (message)
        m_writing = true;
    return message;
}

void PtyInput::written()
{
    std::lock_guard lock(m_direct_mutex);
    m_writing = false;
}

void PtyInput::attach_terminal(int fd)
{
    std::lock_guard lock(m_direct_mutex);
    if (!m_channel.closed())
        m_terminal = fd;
}

void PtyInput::close()
{
    {
        // Nothing goes straight in any more: the terminal may be closed once the I/O thread ends.
        std::lock_guard lock(m_direct_mutex);
        m_terminal = -1;
    }
    m_channel.close();
    wake();
}

void PtyInput::wake()
{
    // A full pipe already holds a wake-up; nothing is lost when this write does not fit.
    char byte = 1;
    ignore_error(::write(m_wake_write, &byte, 1), "a full pipe already holds a wake-up");
}

void PtyInput::clear_wake()
{
    char buffer[256];
    while (::read(m_wake_read, buffer, sizeof buffer) > 0) {
    }
}

Result<void> PtyWriter::write(std::string_view bytes) const
{
    if (!m_input->send(std::string(bytes)))
        return AppError {ErrorKind::PipeBroken, "channel closed"};
    return {};
}

bool PtyWriter::try_write(std::string_view bytes) const { return m_input->try_send(std::string(bytes)); }

Result<void> PtyWriter::send_message(std::string_view text) const
{
    TRY(write(text));
    return write("\n");
}

}
