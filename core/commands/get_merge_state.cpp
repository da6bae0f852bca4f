#include "commands/commands.h"
#include "flows/agent_git_frame.h"
#include "git_ops/merge_abort.h"

namespace vorn::commands {

namespace {

// Whether a merge is in progress in the agent's workspace, with a fingerprint of its state: the
// merge dialog compares the fingerprint taken when it showed the conflicts with the one at its
// closing, and gives up only a merge nobody has touched.
Result<Json> get_merge_state(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto agent = TRY(snapshot_git_agent(ctx.state, agent_id, RequiredFolder::Workspace));
    auto const& workspace = *agent.workspace_path;
    bool in_progress = merge_in_progress(workspace);
    return Json {{"in_progress", in_progress},
        {"fingerprint", in_progress ? Json(TRY(merge_fingerprint(workspace))) : Json(nullptr)}};
}

}

extern constexpr CommandSpec get_merge_state_command {
    .name = "get_merge_state",
    .run_on = RunOn::Worker,
    .handler = &get_merge_state,
    .arguments = {"agentId"},
};

}
