#include "app/instance_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vorn {

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<std::optional<InstanceLock>> acquire_instance_lock(std::filesystem::path const& data_folder)
{
    std::error_code ec;
    std::filesystem::create_directories(data_folder, ec);
    auto path = data_folder / "vorn.lock";
    // Children never inherit it: a program Vorn started must not keep the lock after Vorn ended.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return AppError::from_system_call("open", path.string(), errno);
    InstanceLock lock(fd);
    // flock locks belong to the open file: another open of the same file, in this process or
    // another, is refused while this one holds it.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return std::optional<InstanceLock>();
        return AppError::from_system_call("flock", path.string(), errno);
    }
    return std::optional<InstanceLock>(std::move(lock));
}

}
