/*
 * Opens a shell, in a given folder and at a given size if the page sends them, and answers its id.
 * That id is what resize_shell later expects as shellId.
 */
#include "commands/commands.h"
#include "lifecycle/shell_session.h"

namespace vorn::commands {

namespace {

Result<Json> spawn_shell(CommandContext& ctx, Args const& args)
{
    auto cwd = TRY(args.optional_text("cwd"));
    auto columns = TRY(args.optional_u16("cols"));
    auto rows = TRY(args.optional_u16("rows"));
    // A size is taken only whole and usable; otherwise the terminal's default applies.
    std::optional<ShellSize> size;
    // Columns 80 with rows 0, or 80 with no rows at all, both leave the size unset. Half a size is
    // no error here, unlike in spawn_agent.
    if (columns && rows && *columns > 0 && *rows > 0)
        size = ShellSize {*columns, *rows};
    auto shell_id = TRY(vorn::spawn_shell(ctx.state, ctx.host, cwd, size));
    return Json {{"shell_id", shell_id}};
}

}

extern constexpr CommandSpec spawn_shell_command {
    .name = "spawn_shell",
    .run_on = RunOn::Worker,
    .handler = &spawn_shell,
    .arguments = {"cwd", "cols", "rows"},
};

}
