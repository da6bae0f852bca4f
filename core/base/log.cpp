/*
 * Writes log records to standard error, one whole record at a time across threads.
 */
#include "base/log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vorn {

void log(LogLevel level, std::string_view target, std::string_view message)
{
    // Read once, at the first call; any value turns logging on, even "0".
    static bool const enabled = std::getenv("VORN_LOG") != nullptr;
    if (!enabled)
        return;
    static std::mutex mutex;
    static constexpr char const* names[] = {"ERROR", "WARN", "INFO", "DEBUG"};
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "[%s %.*s] %.*s\n", names[static_cast<int>(level)], static_cast<int>(target.size()),
        target.data(), static_cast<int>(message.size()), message.data());
}

}
