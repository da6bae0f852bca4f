#include "commands/commands.h"
#include "lifecycle/shell_session.h"

namespace vorn::commands {

Result<Json> kill_shell(CommandContext& ctx, Args const& args)
{
    auto shell_id = TRY(args.text("shellId"));
    TRY(vorn::kill_shell(ctx.state, shell_id));
    return Json(nullptr);
}

}
