/*
 * Tells the page whether a folder is a git repository, as a bare true or false.
 */
#include "commands/commands.h"
#include "git_ops/repo_check.h"

namespace vorn::commands {

namespace {

Result<Json> check_git_repo(CommandContext&, Args const& args)
{
    // A path that cannot be read ends the call with an error, not with false.
    auto path = TRY(args.folder("path"));
    return Json(is_git_repo(path));
}

}

extern constexpr CommandSpec check_git_repo_command {
    .name = "check_git_repo",
    .run_on = RunOn::Worker,
    .handler = &check_git_repo,
    .arguments = {"path"},
};

}
