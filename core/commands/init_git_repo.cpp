/*
 * Takes a folder from the page and makes it a git repository, passing on a failure.
 */
#include "commands/commands.h"
#include "git_ops/repo_check.h"

namespace vorn::commands {

namespace {

Result<Json> init_git_repo(CommandContext&, Args const& args)
{
    auto path = TRY(args.folder("path"));
    // Unqualified, this name would find the handler itself.
    TRY(vorn::init_git_repo(path));
    return Json(nullptr);
}

}

extern constexpr CommandSpec init_git_repo_command {
    .name = "init_git_repo",
    .run_on = RunOn::Worker,
    .handler = &init_git_repo,
    .arguments = {"path"},
};

}
