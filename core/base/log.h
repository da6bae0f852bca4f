#pragma once
// Log records carry a target naming the module and a level. By default no sink is installed and
// records are discarded; VORN_LOG=1 in the environment writes them to standard error.

#include <exception>
#include <string>
#include <string_view>

namespace vorn {

enum class LogLevel { Error,
    Warn,
    Info,
    Debug };

void log(LogLevel level, std::string_view target, std::string_view message);

inline void log_error(std::string_view target, std::string_view message) { log(LogLevel::Error, target, message); }
inline void log_warn(std::string_view target, std::string_view message) { log(LogLevel::Warn, target, message); }
inline void log_info(std::string_view target, std::string_view message) { log(LogLevel::Info, target, message); }
inline void log_debug(std::string_view target, std::string_view message) { log(LogLevel::Debug, target, message); }

// Runs action; an exception it lets out is logged as an error naming where, and goes no further.
// For the places where C code calls ours (GTK's callbacks), which an exception must never cross.
// Answers false when action threw.
template <typename Action>
bool run_guarded(std::string_view where, Action&& action) noexcept
{
    try {
        action();
        return true;
    } catch (std::exception const& e) {
        try {
            log_error("vorn_lib", std::string(where) + " threw: " + e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            log_error("vorn_lib", std::string(where) + " threw");
        } catch (...) {
        }
    }
    return false;
}

}
