#include "agent/agent_adapter.h"
#include "app/app_state.h"
#include "commands/commands.h"
#include "flows/agent_git_frame.h"
#include "lifecycle/agent_registry.h"

namespace vorn::commands {

namespace {

// Forgets the git state recorded for the agent (status, commit, pre-merge state) without touching
// the repository, so a merged or committed agent can be committed and merged again.
Result<Json> reset_git_status(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    bool found = record_git_state(ctx.state, ctx.host, agent_id, [](AgentAdapter& agent) {
        agent.set_git_status(GitStatus::None);
        agent.set_commit_hash(std::nullopt);
        agent.set_pre_merge_hash(std::nullopt);
        agent.set_merge_timestamp(std::nullopt);
        agent.set_merged_commit(std::nullopt);
        agent.set_restored_edits(std::nullopt);
    });
    if (!found)
        return agent_not_found(agent_id);
    return Json(nullptr);
}

}

extern constexpr CommandSpec reset_git_status_command {
    .name = "reset_git_status",
    .run_on = RunOn::Worker,
    .handler = &reset_git_status,
    .arguments = {"agentId"},
};

}
