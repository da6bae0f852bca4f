/*
 * Queues a text generation for an agent's branch; the null answer means the job was accepted, not
 * that a text exists.
 */
#include "flows/branch_text_generation.h"

#include "base/worker_pool.h"
#include "flows/agent_git_frame.h"
#include "git_ops/default_branch.h"

namespace vorn {

Result<Json> start_branch_text_generation(CommandContext& ctx, Args const& args, BranchTextRequest make_request)
{
    auto agent_id = TRY(args.text("agentId"));
    auto agent = TRY(snapshot_git_agent(ctx.state, agent_id, RequiredFolder::Workspace));
    if (agent.source_branch)
        TRY(check_branch_argument(*agent.source_branch));
    // RequiredFolder::Workspace guarantees the worktree dereferenced here. The request is built
    // before queuing, from the snapshot.
    TRY(ctx.pool.submit([&host = ctx.host,
                            request = make_request(agent_id, *agent.worktree_path, agent.type_name, agent.source_branch)] {
        generate_with_agent(host, request);
    }));
    return Json(nullptr);
}

}
