#include "agent/agent_adapter.h"
#include "base/host.h"
#include "commands/commands.h"
#include "flows/agent_git_frame.h"
#include "git_ops/forge.h"
#include "git_ops/push.h"
#include "git_ops/push_names.h"

namespace vorn::commands {

namespace {

// Pushes an agent's branch from its worktree and opens a pull request from it into the branch the
// agent started from. No repository lock: the push and the forge may take long, and nothing here
// changes the workspace. A repository no supported forge holds is refused before anything is
// pushed; a push git refused stops before the forge is asked, so no pull request is opened from a
// stale branch.
Result<Json> create_pr(CommandContext& context, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto title = TRY(args.optional_text("title"));
    auto body = TRY(args.optional_text("body"));

    auto agent = TRY(snapshot_git_agent(context.state, agent_id, RequiredFolder::Workspace));
    TRY(require_agent_branches(agent));
    auto const& branch = *agent.worktree_branch;
    // The pushed branch is checked by the push; the base is named to the forge as a branch too.
    TRY(check_branch_name(*agent.workspace_path, *agent.source_branch));

    auto const* forge = TRY(require_forge(*agent.workspace_path));
    TRY(push_for_pull_request(*agent.worktree_path, branch));
    auto result = TRY(forge->create_pull_request(PullRequestRequest {
        .repository = *agent.workspace_path,
        .head = branch,
        .base = *agent.source_branch,
        .title = title ? *title : agent.name + ": " + branch,
        .body = body ? *body : "Changes by agent: " + agent.name,
    }));

    record_git_state(
        context.state, context.host, agent_id,
        [&](AgentAdapter& listed) {
            listed.set_git_status(GitStatus::PrCreated);
            listed.set_pr_url(result.url);
        },
        [&](AgentAdapter&) {
            context.host.emit("pr-created",
                Json {{"agent_id", agent_id}, {"pr_url", result.url ? Json(*result.url) : Json(nullptr)},
                    {"pr_number", result.number ? Json(*result.number) : Json(nullptr)}});
        });
    return to_json(result);
}

}

extern constexpr CommandSpec create_pr_command {
    .name = "create_pr",
    .run_on = RunOn::Worker,
    .handler = &create_pr,
    .arguments = {"agentId", "title", "body"},
};

}
