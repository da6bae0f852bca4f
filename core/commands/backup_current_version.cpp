#include "commands/commands.h"
#include "crash_guard/backup.h"
#include "crash_guard/rollback.h"
#include "install/package_layout.h"
#include "platform/known_folders.h"

namespace vorn::commands {

namespace {

// Copies the installed program into the backup folder before an update; null on success.
Result<Json> backup_current_version(CommandContext&, Args const&)
{
    auto config = TRY(crash_guard_dir());
    auto executable = TRY(current_executable());
    // Only an installed package can be updated, so only it is backed up (a program run from a build
    // tree or a system folder would copy that whole folder).
    auto install = TRY(install_root_of(executable));
    // The rollback copies the backup over the install folder: it must not take the user's data back.
    if (auto data = app_data_dir())
        TRY(check_install_root_keeps(install, {*data}));
    TRY(backup_current_install(config, install));
    return Json(nullptr);
}

}

extern constexpr CommandSpec backup_current_version_command {
    .name = "backup_current_version",
    .run_on = RunOn::Worker,
    .handler = &backup_current_version,
    .arguments = {},
};

}
