#include "agent/agent_adapter.h"
#include "base/host.h"
#include "commands/commands.h"
#include "flows/agent_git_frame.h"
#include "flows/merge_journal.h"
#include "flows/merge_records.h"
#include "flows/merge_stash_settle.h"
#include "git_ops/merge_abort.h"

namespace vorn::commands {

namespace {

// Merges the agent's branch into its source branch in the workspace (squash unless "MergeCommit")
// and records the outcome: Merged with the pre-merge state, or Conflicted with "merge-conflict".
Result<Json> merge_agent(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto strategy = parse_merge_strategy(TRY(args.optional_text("strategy")));
    auto message = TRY(args.optional_text("message"));

    auto agent = TRY(snapshot_git_agent(ctx.state, agent_id, RequiredFolder::Workspace));
    TRY(require_agent_branches(agent));
    auto repository = lock_repository_for_write(ctx.state, agent.workspace_path);
    settle_merge_stashes_before_command(ctx.state, ctx.host, *agent.workspace_path);
    TRY(refuse_while_merging(*agent.workspace_path));

    MergeJournalRecord record(ctx.state, *agent.workspace_path, agent_id);
    MergeRequest request {agent.worktree_path, *agent.workspace_path, *agent.source_branch, *agent.worktree_branch,
        message.value_or(default_merge_message(agent.name, *agent.source_branch)), strategy, record.journal()};
    auto outcome = TRY(merge_agent_branch(request));
    auto const& result = outcome.result;
    // The state the conflicts are shown in, read before anyone can touch them: the dialog gives
    // up on closing only a merge still in exactly this state.
    std::optional<std::string> fingerprint;
    if (result.conflicts)
        if (auto read = merge_fingerprint(*agent.workspace_path))
            fingerprint = std::move(*read);
    if (result.conflicts || outcome.pending_stash)
        record.keep(outcome.pending_stash, result.conflicts ? agent_id : std::string(), outcome.pre_merge_hash);

    record_git_state(
        ctx.state, ctx.host, agent_id,
        [&](AgentAdapter& listed) {
            if (result.success)
                record_merge_on(listed, outcome);
            else if (result.conflicts)
                listed.set_git_status(GitStatus::Conflicted);
        },
        [&](AgentAdapter&) {
            if (!result.success && result.conflicts) {
                Json conflicts = Json::array();
                for (auto const& conflict : *result.conflicts)
                    conflicts.push_back(to_json(conflict));
                ctx.host.emit("merge-conflict", Json {{"agent_id", agent_id}, {"conflicts", std::move(conflicts)}});
            }
        });
    auto reply = to_json(result);
    if (fingerprint)
        reply["fingerprint"] = *fingerprint;
    return reply;
}

}

extern constexpr CommandSpec merge_agent_command {
    .name = "merge_agent",
    .run_on = RunOn::Worker,
    .handler = &merge_agent,
    .arguments = {"agentId", "strategy", "message"},
};

}
