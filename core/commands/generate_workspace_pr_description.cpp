#include "agent/generated_texts.h"
#include "base/host.h"
#include "base/worker_pool.h"
#include "commands/commands.h"
#include "git_ops/default_branch.h"

namespace vorn::commands {

namespace {

// Starts the writing of a pull-request title and description for the workspace's current branch
// against the target; the text arrives as "agent-event" WorkspacePrDescriptionGenerated or
// WorkspacePrDescriptionFailed under the id "workspace-..." of the path.
Result<Json> generate_workspace_pr_description(CommandContext& ctx, Args const& args)
{
    auto workspace = TRY(args.folder("workspacePath"));
    auto target_branch = TRY(args.text("targetBranch"));
    TRY(check_branch_argument(target_branch));

    auto type_name = workspace_agent_type_name();
    if (!type_name) {
        ctx.host.emit("agent-event", Json {{"agent_id", workspace_generation_id(workspace)}, {"event", Json {{"type", "WorkspacePrDescriptionFailed"}}}});
        return Json(nullptr);
    }
    TRY(ctx.pool.submit([&host = ctx.host, request = workspace_pr_description_request(workspace, target_branch, *type_name)] {
        generate_with_agent(host, request);
    }));
    return Json(nullptr);
}

}

extern constexpr CommandSpec generate_workspace_pr_description_command {
    .name = "generate_workspace_pr_description",
    .run_on = RunOn::Worker,
    .handler = &generate_workspace_pr_description,
    .arguments = {"workspacePath", "targetBranch"},
};

}
