#include "agent/generated_texts.h"
#include "app/worker_pool.h"
#include "commands/agent_git_frame.h"
#include "commands/commands.h"
#include "git_ops/default_branch.h"

namespace vorn::commands {

// Starts the writing of a pull-request title and description for the agent's branch; the text
// arrives as "agent-event" PrDescriptionGenerated or PrDescriptionFailed.
Result<Json> generate_pr_description(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto agent = TRY(snapshot_git_agent(ctx.state, agent_id, RequiredFolder::Worktree));
    if (agent.source_branch)
        TRY(check_branch_argument(*agent.source_branch));
    TRY(ctx.pool.submit([&host = ctx.host, request = pr_description_request(agent_id, *agent.worktree_path, agent.type_name,
                                           agent.source_branch)] { generate_with_agent(host, request); }));
    return Json(nullptr);
}

}
