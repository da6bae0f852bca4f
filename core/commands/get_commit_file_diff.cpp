/*
 * Answers with one file's diff in one commit, as a JSON string and not an object. The hash is
 * checked further down, by commit_file_diff, which refuses names such as HEAD and options such as
 * --all.
 */
#include "commands/commands.h"
#include "git_ops/commit_files.h"

namespace vorn::commands {

namespace {

Result<Json> get_commit_file_diff(CommandContext&, Args const& args)
{
    auto workspace_path = TRY(args.folder("workspacePath"));
    auto commit_hash = TRY(args.text("commitHash"));
    auto file_path = TRY(args.text("filePath"));
    return Json(TRY(commit_file_diff(workspace_path, commit_hash, file_path)));
}

}

extern constexpr CommandSpec get_commit_file_diff_command {
    .name = "get_commit_file_diff",
    .run_on = RunOn::Worker,
    .handler = &get_commit_file_diff,
    .arguments = {"workspacePath", "commitHash", "filePath"},
};

}
