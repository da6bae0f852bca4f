#include "terminal/pty_input.h"

#include "base/ignore_error.h"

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

bool PtyInput::send(std::string bytes)
{
    if (!m_channel.send(std::move(bytes)))
        return false;
    wake();
    return true;
}

bool PtyInput::try_send(std::string bytes)
{
    if (!m_channel.try_send(std::move(bytes)))
        return false;
    wake();
    return true;
}

std::optional<std::string> PtyInput::try_receive() { return m_channel.try_receive(); }

void PtyInput::close()
{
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
