#pragma once
// The parts of start-up that need no window, so that they run (and are tested) headless. The
// desktop layer calls them in this order: create_app_state before anything needs a display,
// guard_this_launch as soon as this start is the program's one instance (before the display, the
// page, the window and the tray), then, once the window and the tray exist, setup_core_tasks.

#include "app/app_state.h"
#include "base/result.h"

#include <memory>
#include <string>

namespace vorn {

class Host;
class WorkerPool;

// The exit status of every fatal start-up error.
constexpr int fatal_startup_status = 101;

// Builds the session store first (it resolves and creates the data folder), then the state
// around it, after removing the temporary files that interrupted writes left in the data and
// config folders. The error is the session store's.
Result<std::unique_ptr<AppState>> create_app_state();

// The line written to standard error when create_app_state fails:
// "Failed to initialize session manager: " followed by the error's diagnostic form.
std::string session_manager_failure_text(AppError const& error);

// The crash guard's part of the start: records this launch and checks for a crash loop; when the
// installed new version keeps failing it hands over to the rollback and ends the process at once
// (status 0). Runs first thing, so a version that fails while it starts is counted too.
void guard_this_launch();

// The set-up steps of the core: the task that marks this version stable, the spawn-request task
// that starts chained agents, and the job that ends the runs an earlier start left. Runs once, on
// the main thread, after the window and the tray exist; the desktop then starts the job that
// brings home the user's changes a merge left stashed (start_merge_stash_recovery in
// flows/merge_stash_settle.h, a layer above this one: it works on the whole AppState).
void setup_core_tasks(AppState& state, Host& host, WorkerPool& pool);

}
