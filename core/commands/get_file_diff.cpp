/*
 * Answers with one file's changes in the agent's folder, measured from the target's base, as text.
 */
#include "commands/commands.h"
#include "flows/agent_diff_targets.h"
#include "git_ops/file_diff.h"

namespace vorn::commands {

namespace {

Result<Json> get_file_diff(CommandContext& context, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto file_path = TRY(args.text("filePath"));
    auto target = TRY(find_agent_diff_target(context.state, agent_id));
    // An agent may have no folder at all; it then has no changes to show, so the reply is empty
    // text and not an error.
    if (!target.folder)
        return Json("");
    return Json(TRY(worktree_file_diff(*target.folder, file_path, target.base)));
}

}

extern constexpr CommandSpec get_file_diff_command {
    .name = "get_file_diff",
    .run_on = RunOn::Worker,
    .handler = &get_file_diff,
    .arguments = {"agentId", "filePath"},
};

}
