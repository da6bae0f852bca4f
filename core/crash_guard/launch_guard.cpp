/*
 * Ties the crash guard's steps together at program start. The launch is recorded before the check,
 * which counts it, and target is asked for the process once a loop has been found. A failed
 * recording is logged and the check still runs; the other failures handled here are logged and
 * return false.
 */
#include "crash_guard/launch_guard.h"

#include "base/log.h"
#include "crash_guard/launch_records.h"

namespace vorn {

namespace {

constexpr std::string_view app_log = "vorn_lib";

}

bool guard_launch(std::string const& version, WallTime now, std::function<Result<RollbackTarget>()> const& target)
{
    auto config = crash_guard_dir();
    if (!config) {
        log_warn(app_log, "crash_guard: failed to record launch: " + config.error().shown());
        return false;
    }
    if (auto recorded = record_launch(*config, version, now); !recorded)
        log_warn(app_log, "crash_guard: failed to record launch: " + recorded.error().shown());
    auto loop = check_crash_loop(*config, version, now);
    if (!loop)
        return false;
    auto process = target();
    if (process) {
        // Only an installed package is restored into: a program run from a build tree or any
        // other folder never has anything copied over it.
        if (auto install = install_dir_of(process->executable); !install) {
            log_warn(app_log, "crash_guard: crash loop detected, but nothing is rolled back: " + install.error().detail);
            return false;
        }
    }
    log_warn(app_log, "crash_guard: initiating rollback");
    // A failed target carries its error into started, so both kinds of failure share the log line
    // and the return below.
    Result<void> started = process ? start_rollback(*config, *loop, *process) : Result<void>(process.error());
    if (!started) {
        log_error(app_log, "crash_guard: rollback failed: " + started.error().shown());
        return false;
    }
    return true;
}

}
