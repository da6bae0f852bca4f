/*
 * Reads and writes the crash guard's files and does the time arithmetic on their records. Reading
 * is forgiving: a file that cannot be used is logged, moved aside if possible and treated as
 * absent, so callers get just an optional or a list. Writing and folder creation return their
 * errors instead.
 */
#include "crash_guard/crash_guard_files.h"

#include "base/file_io.h"
#include "base/json.h"
#include "base/log.h"
#include "platform/known_folders.h"
#include "session/set_aside.h"

namespace vorn {

Result<std::filesystem::path> crash_guard_dir()
{
    auto folder = app_config_dir();
    if (!folder)
        return AppError {ErrorKind::InvalidPath, "Cannot determine config directory"};
    return *folder;
}

std::optional<uint64_t> seconds_since_epoch(WallTime now)
{
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // The test is on now, not on seconds: the cast truncates toward zero, so half a second before
    // 1970 has already become 0.
    if (now < WallTime {})
        return std::nullopt;
    return static_cast<uint64_t>(seconds);
}

// Unsigned subtraction would wrap: now 1000 with timestamp 1005 would give a huge age, where 0
// lets the launch count as recent.
uint64_t age_seconds(uint64_t now, uint64_t timestamp) { return timestamp > now ? 0 : now - timestamp; }

void set_crash_guard_file_aside(std::filesystem::path const& file, std::string_view why)
{
    auto aside = set_file_aside(file);
    log_warn(crash_guard_log, "crash_guard: " + file.filename().string() + " " + std::string(why) + "; " + (aside ? "set aside as " + aside->filename().string() : "could not be set aside: " + aside.error().shown()));
}

std::optional<std::string> read_crash_guard_file(std::filesystem::path const& file)
{
    auto text = read_regular_file_if_present(file, max_crash_guard_file_bytes);
    // A missing file is a success holding an empty optional, so it comes back from here without
    // being set aside.
    if (text)
        return std::move(*text);
    set_crash_guard_file_aside(file, "cannot be read (" + text.error().shown() + ")");
    return std::nullopt;
}

std::vector<LaunchEntry> load_launches(std::filesystem::path const& config)
{
    auto file = config / launches_file;
    auto text = read_crash_guard_file(file);
    if (!text)
        return {};
    auto json = parse_json(*text);
    std::vector<LaunchEntry> entries;
    // Turns false at the first bad entry and ends the loop. Entries already read are then dropped
    // and the file is set aside, so the list is taken whole or not at all.
    bool whole = json && json->is_array();
    for (size_t i = 0; whole && i < json->size(); ++i) {
        auto const& item = (*json)[i];
        auto timestamp = item.is_object() ? item.find("timestamp") : item.end();
        auto version = item.is_object() ? json_string(item, "version") : std::nullopt;
        whole = timestamp != item.end() && timestamp->is_number_unsigned() && version;
        if (whole)
            entries.push_back({timestamp->get<uint64_t>(), *version});
    }
    if (whole)
        return entries;
    set_crash_guard_file_aside(file, "holds no list of launches");
    return {};
}

Result<void> save_launches(std::filesystem::path const& config, std::vector<LaunchEntry> const& entries)
{
    Json list = Json::array();
    for (auto const& entry : entries)
        list.push_back(Json {{"timestamp", entry.timestamp}, {"version", entry.version}});
    return write_file_atomic(config / launches_file, dump_json(list, 2));
}

Result<void> create_config_dir(std::filesystem::path const& config)
{
    std::error_code error;
    std::filesystem::create_directories(config, error);
    if (error)
        return io_error(error);
    return {};
}

// This fits codes whose value is an errno, as those from std::filesystem on Linux are.
AppError io_error(std::error_code const& error) { return AppError::from_errno(error.value()); }

}
