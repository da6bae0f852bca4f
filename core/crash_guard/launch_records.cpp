/*
 * Both operations on the launch list create the config folder if needed, read the list whole,
 * change it in memory and write it back whole. Recording a start appends an entry unless a
 * fresh-update marker cancels that one record, while marking stable writes the version first and
 * then drops what has aged out. The delayed task sleeps on a pool thread, looks up the folder and
 * then runs the marking step.
 */
#include "crash_guard/launch_records.h"

#include "base/file_io.h"
#include "base/ignore_error.h"
#include "base/log.h"
#include "base/worker_pool.h"

#include <thread>

namespace vorn {

namespace {

constexpr size_t kept_launches = 10;
constexpr uint64_t stable_keeps_seconds = 120;

}

Result<void> record_launch(std::filesystem::path const& config, std::string const& version, WallTime now)
{
    TRY(create_config_dir(config));
    auto marker = config / just_updated_file;
    if (path_entry_exists(marker)) {
        std::error_code ignored;
        std::filesystem::remove(marker, ignored);
        log_info(crash_guard_log, "crash_guard: skipping launch record (just-updated marker found)");
        return {};
    }
    auto entries = load_launches(config);
    entries.push_back({seconds_since_epoch(now).value_or(0), version});
    // With eleven entries, end() - 10 points at the second, so just the oldest goes.
    if (entries.size() > kept_launches)
        entries.erase(entries.begin(), entries.end() - kept_launches);
    TRY(save_launches(config, entries));
    log_info(crash_guard_log, "crash_guard: recorded launch for v" + version);
    return {};
}

Result<void> mark_stable(std::filesystem::path const& config, std::string const& version, WallTime now)
{
    TRY(create_config_dir(config));
    TRY(write_file_atomic(config / stable_version_file, "\"" + version + "\""));
    auto entries = load_launches(config);
    // A clock before 1970 gives no age to compare, so the list then stays as loaded. At 1000 s an
    // entry of 880 is 120 s old and goes, while 881 stays.
    if (auto seconds = seconds_since_epoch(now))
        std::erase_if(entries, [&](LaunchEntry const& entry) { return age_seconds(*seconds, entry.timestamp) >= stable_keeps_seconds; });
    TRY(save_launches(config, entries));
    log_info(crash_guard_log, "crash_guard: marked v" + version + " as stable");
    return {};
}

void start_mark_stable_task(WorkerPool& pool, std::string version, std::chrono::milliseconds delay)
{
    ignore_error(pool.submit([version = std::move(version), delay] {
        std::this_thread::sleep_for(delay);
        auto config = crash_guard_dir();
        Result<void> marked = config ? mark_stable(*config, version, std::chrono::system_clock::now()) : Result<void>(config.error());
        if (!marked)
            log_warn("vorn_lib", "crash_guard: failed to mark stable: " + marked.error().shown());
    }),
        "without a thread this start is simply not marked stable; the next one can be");
}

}
