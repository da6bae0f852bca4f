/*
 * Decides from the recorded launches whether the running version is in a crash loop, and keeps the
 * records a rollback leaves behind. check_crash_loop counts just what is in the list, so the
 * current start must be recorded before it runs. The stable mark and the abandoned version are
 * both read through version_from_mark; the rollback record is JSON and is used up by reading it.
 */
#include "crash_guard/crash_loop.h"

#include "base/file_io.h"
#include "base/json.h"
#include "base/log.h"

#include <algorithm>
#include <cctype>

namespace vorn {

namespace {

// Compared with <, so a launch 59 s ago counts and one 60 s ago does not.
constexpr uint64_t loop_window_seconds = 60;
constexpr size_t loop_launches = 3;

}

std::string version_from_mark(std::string text)
{
    auto not_space = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
    // base() of the reverse iterator points just past the last character to keep. Quotes go after
    // the trimming, so a quoted 0.1.5 with a newline behind it becomes 0.1.5, while spaces inside
    // the quotes stay.
    text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
    std::erase(text, '"');
    return text;
}

std::optional<std::string> rolled_back_version(std::filesystem::path const& config)
{
    auto text = read_crash_guard_file(config / rolled_back_version_file);
    if (!text)
        return std::nullopt;
    return version_from_mark(*text);
}

Result<void> remember_rolled_back_version(std::filesystem::path const& config, std::string const& version)
{
    return write_file_atomic(config / rolled_back_version_file, "\"" + version + "\"");
}

std::optional<RollbackInfo> check_crash_loop(std::filesystem::path const& config, std::string const& version, WallTime now)
{
    auto entries = load_launches(config);
    // A clock before 1970 reads as 0, which makes every recorded launch look recent, since
    // age_seconds gives 0 for later timestamps.
    uint64_t seconds = seconds_since_epoch(now).value_or(0);
    auto recent = static_cast<size_t>(std::count_if(entries.begin(), entries.end(),
        [&](LaunchEntry const& entry) { return age_seconds(seconds, entry.timestamp) < loop_window_seconds; }));
    if (recent < loop_launches)
        return std::nullopt;
    auto stable_text = read_crash_guard_file(config / stable_version_file);
    if (!stable_text)
        return std::nullopt;
    auto stable = version_from_mark(*stable_text);
    // The running version is itself the stable one, so the mark names no other version to go back
    // to.
    if (stable == version)
        return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_directory(config / backup_folder, error)) {
        log_warn(crash_guard_log, "crash_guard: crash loop detected but no previous-version backup exists");
        return std::nullopt;
    }
    log_warn(crash_guard_log,
        "crash_guard: crash loop detected! " + std::to_string(recent) + " launches in " + std::to_string(loop_window_seconds)
            + "s, current=" + version + ", stable=" + stable);
    return RollbackInfo {version, stable};
}

Result<void> write_rollback_info(std::filesystem::path const& config, RollbackInfo const& info)
{
    Json record {{"current_version", info.current_version}, {"previous_version", info.previous_version}};
    return write_file_atomic(config / rollback_info_file, dump_json(record, 2));
}

Result<std::optional<RollbackInfo>> take_rollback_info(std::filesystem::path const& config)
{
    auto path = config / rollback_info_file;
    if (!path_entry_exists(path))
        return std::optional<RollbackInfo> {};
    // One that cannot be read is set aside (and said in the log): there is nothing to report.
    auto text = read_crash_guard_file(path);
    if (!text)
        return std::optional<RollbackInfo> {};
    std::error_code ignored;
    // Deleted before it is parsed, so a corrupt record is not met again on every call. If the
    // deletion fails, the record is still used and the next call finds it again.
    std::filesystem::remove(path, ignored);
    auto json = parse_json(*text);
    std::optional<std::string> current, previous;
    if (json && json->is_object()) {
        current = json_string(*json, "current_version");
        previous = json_string(*json, "previous_version");
    }
    if (!current || !previous) {
        log_warn(crash_guard_log, "crash_guard: corrupt rollback-info.json, ignoring");
        return std::optional<RollbackInfo> {};
    }
    return std::optional<RollbackInfo> {RollbackInfo {*current, *previous}};
}

}
