#include "crash_guard/crash_guard_files.h"

#include "base/file_io.h"
#include "base/json.h"
#include "platform/known_folders.h"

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
    if (now < WallTime {})
        return std::nullopt;
    return static_cast<uint64_t>(seconds);
}

uint64_t age_seconds(uint64_t now, uint64_t timestamp) { return timestamp > now ? 0 : now - timestamp; }

std::vector<LaunchEntry> load_launches(std::filesystem::path const& config)
{
    auto text = read_file(config / launches_file);
    if (!text)
        return {};
    auto json = parse_json(*text);
    if (!json || !json->is_array())
        return {};
    std::vector<LaunchEntry> entries;
    for (auto const& item : *json) {
        if (!item.is_object())
            return {};
        auto timestamp = item.find("timestamp");
        auto version = json_string(item, "version");
        if (timestamp == item.end() || !timestamp->is_number_unsigned() || !version)
            return {};
        entries.push_back({timestamp->get<uint64_t>(), *version});
    }
    return entries;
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

AppError io_error(std::error_code const& error) { return AppError::from_errno(error.value()); }

}
