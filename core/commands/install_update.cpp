#include "app/app_state.h"
#include "base/file_io.h"
#include "commands/commands.h"
#include "crash_guard/rollback.h"
#include "platform/known_folders.h"
#include "updater/package_install.h"

namespace vorn::commands {

namespace {

// Puts the downloaded, verified update in place of the installed program; it runs from the next
// start, which is not counted as a launch of the new version.
Result<Json> install_update(CommandContext& ctx, Args const&)
{
    auto config = TRY(crash_guard_dir());
    auto root = TRY(install_root_of(TRY(current_executable())));
    TRY(check_install_root_keeps(root, {TRY(app_data_dir()), config}));
    TRY(ctx.state.updater.install(running_updater_setup(), root));
    TRY(write_file_atomic(config / just_updated_file, ""));
    return Json(nullptr);
}

}

extern constexpr CommandSpec install_update_command {
    .name = "install_update",
    .run_on = RunOn::Worker,
    .handler = &install_update,
    .arguments = {},
};

}
