#include "app/startup.h"

#include "base/file_io.h"
#include "lifecycle/spawn_requests.h"
#include "platform/known_folders.h"

namespace vorn {

Result<std::unique_ptr<AppState>> create_app_state()
{
    auto session = SessionManager::create();
    if (!session)
        return std::move(session).error();
    // A write cut short by a kill leaves its temporary file beside the file it was writing.
    for (auto folder : {app_data_dir(), app_config_dir()})
        if (folder)
            remove_leftover_temporaries(*folder);
    return std::make_unique<AppState>(std::move(*session));
}

std::string session_manager_failure_text(AppError const& error)
{
    return "Failed to initialize session manager: " + error.diagnostic();
}

void setup_core_tasks(AppState& state, Host& host, WorkerPool& pool)
{
    // The crash guard hooks in here as it lands, before the spawn-request task.
    start_spawn_request_task(state, host, pool);
}

}
