/*
 * Lists the files a commit changed, with line counts and status for each; a hash that
 * list_commit_files refuses comes back as this command's own error.
 */
#include "commands/commands.h"
#include "git_ops/commit_files.h"

namespace vorn::commands {

namespace {

Result<Json> get_commit_files(CommandContext&, Args const& args)
{
    auto workspace_path = TRY(args.folder("workspacePath"));
    auto commit_hash = TRY(args.text("commitHash"));
    return to_json(TRY(list_commit_files(workspace_path, commit_hash)));
}

}

extern constexpr CommandSpec get_commit_files_command {
    .name = "get_commit_files",
    .run_on = RunOn::Worker,
    .handler = &get_commit_files,
    .arguments = {"workspacePath", "commitHash"},
};

}
