#include "commands/commands.h"

namespace vorn::commands {

Result<Json> infer_title(CommandContext&, Args const& args)
{
    TRY(args.text("agentId"));
    TRY(args.text("message"));
    return Json(nullptr);
}

}
