#include "app/startup.h"

#include "base/app_version.h"
#include "base/file_io.h"
#include "base/ignore_error.h"
#include "base/log.h"
#include "base/worker_pool.h"
#include "crash_guard/launch_guard.h"
#include "crash_guard/launch_records.h"
#include "lifecycle/agent_paths.h"
#include "lifecycle/spawn_requests.h"
#include "platform/known_folders.h"
#include "updater/updater.h"

#include <cstdio>
#include <cstdlib>

namespace vorn {

namespace {
// A start that runs this long marks its version stable: it no longer counts towards a crash loop.
constexpr std::chrono::seconds stable_after_running {60};
}

Result<std::unique_ptr<AppState>> create_app_state()
{
    auto session = SessionManager::create();
    if (!session)
        return std::move(session).error();
    // A write cut short by a kill leaves its temporary file beside the file it was writing.
    for (auto folder : {app_data_dir(), app_config_dir()})
        if (folder)
            remove_leftover_temporaries(*folder, free_agents_folder_name);
    return std::make_unique<AppState>(std::move(*session));
}

std::string session_manager_failure_text(AppError const& error)
{
    return "Failed to initialize session manager: " + error.diagnostic();
}

void guard_this_launch()
{
    // A new version that keeps failing right after start hands over to the rollback script, which
    // waits for this process to end.
    if (guard_launch(app_version(), std::chrono::system_clock::now(), this_process_target)) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

void setup_core_tasks(AppState& state, Host& host, WorkerPool& pool)
{
    start_mark_stable_task(pool, app_version(), stable_after_running);
    // Downloads that a killed program left in the temporary folder.
    ignore_error(pool.submit([] { sweep_stale_downloads(temp_dir()); }), "the next start sweeps them");
    start_spawn_request_task(state, host, pool);
    // What the runs of an earlier start that ended without stopping them left running is ended,
    // off the main thread (it may wait up to 2 s for a program to go).
    if (auto started = pool.submit([&state] { state.run_records.end_leftovers(); }); !started)
        log_warn("vorn_lib", "Could not end runs left by an earlier start: " + started.error().shown());
}

}
