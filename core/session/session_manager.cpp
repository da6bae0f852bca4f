#include "session/session_manager.h"

#include "platform/known_folders.h"

namespace vorn {

Result<SessionManager> SessionManager::create()
{
    auto data_dir = app_data_dir();
    if (!data_dir)
        return AppError {ErrorKind::StaleSession, "Could not determine app data directory"};
    std::error_code ec;
    std::filesystem::create_directories(*data_dir, ec);
    if (ec || !std::filesystem::is_directory(*data_dir)) {
        int error_number = ec ? ec.value() : ENOTDIR;
        return AppError {ErrorKind::StaleSession, "Failed to create data dir: " + os_error_text(error_number)};
    }
    return SessionManager(std::move(*data_dir));
}

}
