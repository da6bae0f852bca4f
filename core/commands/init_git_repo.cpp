#include "commands/commands.h"
#include "git_ops/repo_check.h"

namespace vorn::commands {

Result<Json> init_git_repo(CommandContext&, Args const& args)
{
    auto path = TRY(args.folder("path"));
    TRY(vorn::init_git_repo(path));
    return Json(nullptr);
}

}
