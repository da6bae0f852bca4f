#include "agent/agent_adapter.h"
#include "base/host.h"
#include "commands/commands.h"
#include "flows/agent_git_frame.h"
#include "flows/merge_journal.h"
#include "flows/merge_records.h"
#include "flows/merge_stash_settle.h"
#include "git_ops/auto_stash.h"
#include "git_ops/merge_abort.h"

#include <utility>

namespace vorn::commands {

namespace {

struct MergeCandidate {
    std::string id;
    std::string name;
    std::filesystem::path workspace;
    std::optional<std::filesystem::path> worktree;
    std::string source_branch;
    std::string worktree_branch;
};

// Every Committed agent with a workspace and both branches, in list order.
std::vector<MergeCandidate> collect_candidates(AppState& state)
{
    std::vector<MergeCandidate> candidates;
    auto agents = state.agent_list.lock();
    for (auto const& agent : *agents) {
        if (agent->git_status() != GitStatus::Committed || !agent->workspace_path() || !agent->source_branch()
            || !agent->worktree_branch())
            continue;
        candidates.push_back({agent->id(), agent->name(), *agent->workspace_path(), agent->worktree_path(),
            *agent->source_branch(), *agent->worktree_branch()});
    }
    return candidates;
}

using Pair = std::pair<std::string, std::string>;

struct Summary {
    std::vector<std::string> merged;
    std::vector<Pair> skipped;
    std::vector<Pair> failed;

    void skip_rest(std::vector<MergeCandidate> const& candidates, size_t after, std::string const& cause)
    {
        for (size_t i = after + 1; i < candidates.size(); ++i)
            skipped.emplace_back(candidates[i].id, "Skipped due to prior " + cause + " (" + candidates[i].name + ")");
    }

    Json to_json() const
    {
        auto pairs = [](std::vector<Pair> const& list) {
            Json out = Json::array();
            for (auto const& [id, reason] : list)
                out.push_back(Json::array({id, reason}));
            return out;
        };
        return Json {{"merged", merged}, {"skipped", pairs(skipped)}, {"failed", pairs(failed)}};
    }
};

// Gives up what the unsuccessful merge left and puts the user's changes back. An abort that fails
// is added to the reason, and the changes put aside are then recorded to come home once the merge
// has ended; a pop that fails is added to the reason.
void clean_up_failed_merge(MergeJournalRecord& record, MergeCandidate const& candidate, MergeOutcome const& outcome, std::string& reason)
{
    auto aborted = outcome.result.conflicts || merge_in_progress(candidate.workspace)
        ? abort_merge_in_progress(candidate.workspace)
        : Result<void> {};
    if (!aborted) {
        reason += "; the merge could not be aborted: " + aborted.error().shown();
        if (outcome.pending_stash)
            record.keep(outcome.pending_stash, candidate.id, outcome.pre_merge_hash);
        return;
    }
    if (!outcome.pending_stash)
        return;
    if (auto popped = pop_auto_stash(candidate.workspace, *outcome.pending_stash); popped.kept)
        reason += "; " + popped.kept->text();
}

}

namespace {

// Squash-merges every Committed agent into its source branch, one after another, and stops at the
// first that fails; the rest are skipped. Never rejects: failures are in the summary.
Result<Json> merge_all_safe(CommandContext& ctx, Args const&)
{
    auto candidates = collect_candidates(ctx.state);
    Summary summary;
    for (size_t i = 0; i < candidates.size(); ++i) {
        auto const& candidate = candidates[i];
        auto repository = lock_repository_for_write(ctx.state, candidate.workspace);
        settle_merge_stashes_before_command(ctx.state, ctx.host, candidate.workspace);
        if (auto refused = refuse_while_merging(candidate.workspace); !refused) {
            summary.failed.emplace_back(candidate.id, refused.error().shown());
            summary.skip_rest(candidates, i, "error");
            break;
        }
        MergeJournalRecord record(ctx.state, candidate.workspace, candidate.id);
        MergeRequest request {candidate.worktree, candidate.workspace, candidate.source_branch, candidate.worktree_branch,
            default_merge_message(candidate.name, candidate.source_branch), MergeStrategy::Squash, record.journal()};
        auto outcome = merge_agent_branch(request);
        if (!outcome) {
            summary.failed.emplace_back(candidate.id, outcome.error().shown());
            summary.skip_rest(candidates, i, "error");
            break;
        }
        auto const& result = outcome->result;
        if (!result.success) {
            bool conflicted = result.conflicts.has_value();
            std::string reason = conflicted || !result.error ? candidate.name + " has merge conflicts" : *result.error;
            clean_up_failed_merge(record, candidate, *outcome, reason);
            summary.failed.emplace_back(candidate.id, std::move(reason));
            summary.skip_rest(candidates, i, conflicted ? "conflict" : "error");
            break;
        }
        summary.merged.push_back(candidate.id);
        record_git_state(ctx.state, ctx.host, candidate.id, [&](AgentAdapter& listed) { record_merge_on(listed, *outcome); });
        ctx.host.emit("merge-progress",
            Json {{"current", summary.merged.size()}, {"total", candidates.size()}, {"agent_name", candidate.name}});
        if (result.error) {
            // Merged, but the user's changes did not come back: merging on would stash over them.
            summary.failed.emplace_back(candidate.id, *result.error);
            summary.skip_rest(candidates, i, "error");
            break;
        }
    }
    return summary.to_json();
}

}

extern constexpr CommandSpec merge_all_safe_command {
    .name = "merge_all_safe",
    .run_on = RunOn::Worker,
    .handler = &merge_all_safe,
    .arguments = {},
};

}
