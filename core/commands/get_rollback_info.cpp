#include "commands/commands.h"
#include "crash_guard/crash_loop.h"

namespace vorn::commands {

namespace {

// The rollback that the last start made, reported once: {current_version, previous_version} or
// null.
Result<Json> get_rollback_info(CommandContext&, Args const&)
{
    auto config = TRY(crash_guard_dir());
    auto info = TRY(take_rollback_info(config));
    if (!info)
        return Json(nullptr);
    return Json {{"current_version", info->current_version}, {"previous_version", info->previous_version}};
}

}

extern constexpr CommandSpec get_rollback_info_command {
    .name = "get_rollback_info",
    .run_on = RunOn::Worker,
    .handler = &get_rollback_info,
    .arguments = {},
};

}
