#include "commands/commands.h"
#include "crash_guard/backup.h"
#include "crash_guard/rollback.h"

namespace vorn::commands {

// Copies the installed program into the backup folder before an update; null on success.
Result<Json> backup_current_version(CommandContext&, Args const&)
{
    auto config = TRY(crash_guard_dir());
    auto executable = TRY(current_executable());
    auto install = TRY(install_dir_of(executable));
    TRY(backup_current_install(config, install));
    return Json(nullptr);
}

}
