/*
 * Wraps app_version() in JSON; it reads neither state nor arguments, and it runs AtOnce instead of
 * on a worker.
 */
#include "app/app_version.h"
#include "commands/commands.h"

namespace vorn::commands {

namespace {

// The version this program was built as.
Result<Json> get_app_version(CommandContext&, Args const&) { return Json(app_version()); }

}

extern constexpr CommandSpec get_app_version_command {
    .name = "get_app_version",
    .run_on = RunOn::AtOnce,
    .handler = &get_app_version,
    .arguments = {},
};

}
