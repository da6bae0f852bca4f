#pragma once
// One program per data folder even without a session bus (which is where the single instance is
// normally kept): the first program holds a lock on "vorn.lock" in the data folder for as long
// as it runs, and a later start that finds it held says that Vorn is already running and ends.

#include "base/result.h"

#include <filesystem>
#include <optional>

namespace vorn {

constexpr std::string_view already_running_text = "Vorn is already running";

// Holds the lock until destroyed (or the process ends, which the system also releases it on).
class InstanceLock {
public:
    explicit InstanceLock(int fd)
        : m_fd(fd) {}
    InstanceLock(InstanceLock&& other) noexcept
        : m_fd(other.m_fd) { other.m_fd = -1; }
    InstanceLock& operator=(InstanceLock&&) = delete;
    ~InstanceLock();

private:
    int m_fd;
};

// The lock of data_folder (created when missing), or nothing when another program holds it.
// Fails when the lock file cannot be opened.
Result<std::optional<InstanceLock>> acquire_instance_lock(std::filesystem::path const& data_folder);

}
