#include "commands/commands.h"
#include "lifecycle/shell_session.h"

namespace vorn::commands {

Result<Json> spawn_shell(CommandContext& ctx, Args const& args)
{
    auto cwd = TRY(args.optional_text("cwd"));
    auto shell_id = TRY(vorn::spawn_shell(ctx.state, ctx.host, cwd));
    return Json {{"shell_id", shell_id}};
}

}
