#include "agent/agent_adapter.h"
#include "commands/commands.h"
#include "flows/agent_git_frame.h"
#include "flows/merge_abort_answer.h"
#include "git_ops/merge_abort.h"

namespace vorn::commands {

namespace {

// Gives up the merge in progress in the agent's workspace, puts back the user's changes that the
// merge had put aside, and returns the agent to Committed.
Result<Json> abort_merge(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto agent = TRY(snapshot_git_agent(ctx.state, agent_id, RequiredFolder::Workspace));
    auto repository = lock_repository_for_write(ctx.state, agent.workspace_path);

    TRY(abort_merge_in_progress(*agent.workspace_path));
    record_git_state(ctx.state, ctx.host, agent_id, [](AgentAdapter& listed) { listed.set_git_status(GitStatus::Committed); });
    return answer_after_abort(ctx.state, ctx.host, *agent.workspace_path);
}

}

extern constexpr CommandSpec abort_merge_command {
    .name = "abort_merge",
    .run_on = RunOn::Worker,
    .handler = &abort_merge,
    .arguments = {"agentId"},
};

}
