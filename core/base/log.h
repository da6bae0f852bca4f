#pragma once
// Log records carry a target naming the module and a level. By default no sink is installed and
// records are discarded; VORN_LOG=1 in the environment writes them to standard error.

#include <string_view>

namespace vorn {

enum class LogLevel { Error, Warn, Info, Debug };

void log(LogLevel level, std::string_view target, std::string_view message);

inline void log_error(std::string_view target, std::string_view message) { log(LogLevel::Error, target, message); }
inline void log_warn(std::string_view target, std::string_view message) { log(LogLevel::Warn, target, message); }
inline void log_info(std::string_view target, std::string_view message) { log(LogLevel::Info, target, message); }
inline void log_debug(std::string_view target, std::string_view message) { log(LogLevel::Debug, target, message); }

}
