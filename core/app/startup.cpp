#include "app/startup.h"

namespace vorn {

Result<std::unique_ptr<AppState>> create_app_state()
{
    auto session = SessionManager::create();
    if (!session)
        return std::move(session).error();
    return std::make_unique<AppState>(std::move(*session));
}

std::string session_manager_failure_text(AppError const& error)
{
    return "Failed to initialize session manager: " + error.diagnostic();
}

void setup_core_tasks(AppState&, Host&, WorkerPool&)
{
    // The crash guard and the spawn-request task hook in here as they land.
}

}
