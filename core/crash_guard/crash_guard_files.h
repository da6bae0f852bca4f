#pragma once
// The crash guard's folder (the config folder) and its list of recorded launches. Every function
// takes the folder and the current time from its caller, so tests run on temporary folders and a
// clock of their own.

#include "base/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

using WallTime = std::chrono::system_clock::time_point;

// Names inside the config folder.
inline constexpr std::string_view launches_file = "launches.json";
inline constexpr std::string_view stable_version_file = "stable-version.json";
inline constexpr std::string_view just_updated_file = ".just-updated";
inline constexpr std::string_view rollback_info_file = "rollback-info.json";
inline constexpr std::string_view backup_folder = "previous-version";
// The version the last rollback abandoned, in double quotes: the updater never takes it again.
inline constexpr std::string_view rolled_back_version_file = "rolled-back-version.json";

// Log target of the crash guard.
inline constexpr std::string_view crash_guard_log = "vorn_lib::crash_guard";

// The crash guard's files are a few short lines each: a larger one is not ours.
inline constexpr size_t max_crash_guard_file_bytes = 64 * 1024;

// One recorded start.
struct LaunchEntry {
    uint64_t timestamp = 0; // whole seconds since 1970, 0 for a clock earlier than that
    std::string version;
    bool operator==(LaunchEntry const&) const = default;
};

// The config folder; InvalidPath "Cannot determine config directory" when there is none. Looking
// it up never creates it.
Result<std::filesystem::path> crash_guard_dir();

// Whole seconds since 1970; nullopt when the clock reads earlier than that.
std::optional<uint64_t> seconds_since_epoch(WallTime now);

// Seconds from timestamp to now; 0 for a timestamp in the future.
uint64_t age_seconds(uint64_t now, uint64_t timestamp);

// The text of a file of the config folder; nothing for a missing one. One that is there but cannot
// be read (not a regular file, larger than max_crash_guard_file_bytes) is said in the log and set
// aside, so that it neither fails every start nor is overwritten.
std::optional<std::string> read_crash_guard_file(std::filesystem::path const& file);

// Moves a file of the config folder that holds no record of ours out of the way, saying why in
// the log.
void set_crash_guard_file_aside(std::filesystem::path const& file, std::string_view why);

// Never fails: a missing, unreadable or malformed file (one bad entry is enough) is an empty list.
std::vector<LaunchEntry> load_launches(std::filesystem::path const& config);

// Replaces launches.json with the entries, indented, oldest first.
Result<void> save_launches(std::filesystem::path const& config, std::vector<LaunchEntry> const& entries);

// Creates the config folder with its missing parents.
Result<void> create_config_dir(std::filesystem::path const& config);

// AppError for a failed std::filesystem call, converted as every I/O error is.
AppError io_error(std::error_code const& error);

}
