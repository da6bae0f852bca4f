#include "commands/commands.h"
#include "git_ops/repo_check.h"

namespace vorn::commands {

Result<Json> check_git_repo(CommandContext&, Args const& args)
{
    auto path = TRY(args.folder("path"));
    return Json(is_git_repo(path));
}

}
