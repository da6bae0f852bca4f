#include "commands/commands.h"
#include "lifecycle/shell_session.h"

namespace vorn::commands {

namespace {

// Bytes typed into a shell (or a run's terminal). The writer is copied out under the process
// table's lock and used after it, so a shell that stops reading never holds the table.
Result<Json> write_shell(CommandContext& ctx, Args const& args)
{
    auto shell_id = TRY(args.text("shellId"));
    auto data = TRY(args.bytes("data"));
    auto writer = TRY(shell_writer(ctx.state, shell_id));
    TRY(writer.write(data));
    return Json(nullptr);
}

}

extern constexpr CommandSpec write_shell_command {
    .name = "write_shell",
    .run_on = RunOn::Worker,
    .handler = &write_shell,
    .arguments = {"shellId", "data"},
    .ordered_by = "shellId",
};

}
