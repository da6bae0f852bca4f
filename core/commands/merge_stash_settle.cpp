/*
 * Brings uncommitted changes that were stashed for a merge back into the workspace once that merge
 * has ended, and moves the merged agent out of Conflicted. Records in state.merge_stashes drive
 * the work: each pass pops the recorded entry, puts the agent back and then drops the record.
 * Outcomes become reports queued in the same store, which are either emitted right after a pass or
 * left there until something takes them. The recovery job walks the recorded workspaces through
 * this same path.
 */
#include "commands/merge_stash_settle.h"

#include "agent/agent_adapter.h"
#include "base/host.h"
#include "base/log.h"
#include "base/worker_pool.h"
#include "commands/agent_git_frame.h"
#include "git_ops/auto_stash.h"
#include "git_ops/git_runner.h"
#include "git_ops/merge_abort.h"
#include "lifecycle/agent_registry.h"

#include <set>

namespace vorn {

namespace {

constexpr std::string_view restored_text = "Your uncommitted changes that were put aside for the merge are back";

// The agent whose conflicted merge ended: Merged when a commit ended it, Committed when it was
// given up. An agent no longer Conflicted (already put back by an abort) is left as it is.
// Answers false when the agent is not listed (yet: agents come back after a restart one by one).
bool put_agent_back(AppState& state, Host& host, std::filesystem::path const& workspace, MergeStashRecord const& record)
{
    // HEAD is read before the agent list is locked, so the list is not held while git runs.
    auto head = run_git(workspace, {"rev-parse", "HEAD"});
    // A failed rev-parse or a record without a pre-merge commit counts as not moved, so the agent
    // falls back to Committed.
    bool moved_on = head && !record.pre_merge_commit.empty() && *head != record.pre_merge_commit;
    auto agents = state.agent_list.lock();
    auto agent = find_agent(*agents, record.agent_id);
    if (!agent)
        return false;
    if (agent->git_status() == GitStatus::Conflicted) {
        agent->set_git_status(moved_on ? GitStatus::Merged : GitStatus::Committed);
        // The commit that ended the merge holds the agent's work, as a merge commit would.
        if (moved_on)
            agent->set_commit_hash(*head);
        emit_git_status_changed(host, *agent);
    }
    return true;
}

}

void remember_merge_stash(AppState& state, MergeStashRecord record)
{
    state.merge_stashes.add(std::move(record));
}

std::vector<SettledStash> settle_merge_stashes_locked(AppState& state, Host& host, std::filesystem::path const& workspace)
{
    std::vector<SettledStash> settled;
    auto records = state.merge_stashes.of_workspace(workspace);
    // While the merge is still in progress nothing is popped and the records stay for a later
    // pass.
    if (records.empty() || merge_in_progress(workspace))
        return settled;
    for (auto const& record : records) {
        if (!record.stash_id.empty()) {
            auto popped = pop_auto_stash(workspace, record.stash_id);
            // An entry that is gone yields no report, but its agent is still put back below.
            if (!popped.gone) {
                SettledStash done {record, popped.restored};
                if (popped.kept) {
                    done.kept_text = popped.kept->text();
                    done.files = popped.kept->files;
                }
                settled.push_back(std::move(done));
            }
        }
        if (!record.agent_id.empty() && !put_agent_back(state, host, workspace, record)) {
            // Kept, without its entry, until the agent is listed again and can be put back.
            auto waiting = record;
            // The empty id keeps the next pass from popping again. With stash X and an unlisted
            // agent a, this pass pops X and reports it; a later one skips the pop, puts a back and
            // removes the record without a second report.
            waiting.stash_id.clear();
            state.merge_stashes.replace(record, std::move(waiting));
            continue;
        }
        state.merge_stashes.remove(record);
    }
    return settled;
}

// Takes no repository lock itself, unlike settle_merge_stashes, and emits the reports at once.
void settle_merge_stashes_before_command(AppState& state, Host& host, std::filesystem::path const& workspace)
{
    queue_merge_stash_reports(state, settle_merge_stashes_locked(state, host, workspace));
    announce_merge_stash_reports(state, host);
}

void settle_merge_stashes(AppState& state, Host& host, std::filesystem::path const& workspace)
{
    // Spares workspaces without records the wait for the write lock.
    if (!state.merge_stashes.has_workspace(workspace))
        return;
    auto repository = lock_repository_for_write(state, workspace);
    queue_merge_stash_reports(state, settle_merge_stashes_locked(state, host, workspace));
}

void queue_merge_stash_reports(AppState& state, std::vector<SettledStash> const& settled)
{
    for (auto const& done : settled) {
        state.merge_stashes.add_report(Json {{"workspace_path", done.record.workspace_path},
            {"agent_id", done.record.agent_id.empty() ? Json(nullptr) : Json(done.record.agent_id)},
            {"stash_id", done.record.stash_id}, {"restored", done.restored}, {"files", done.files},
            {"message", done.kept_text.value_or(std::string(restored_text))}});
    }
}

void announce_merge_stash_reports(AppState& state, Host& host)
{
    for (auto& report : state.merge_stashes.take_reports())
        host.emit("merge-stash", std::move(report));
}

void settle_recorded_workspaces(AppState& state, Host& host)
{
    std::set<std::string> seen;
    for (auto const& record : state.merge_stashes.all()) {
        // Several records can share a workspace, and one settling pass handles them all.
        if (!seen.insert(RepoLocks::normalize_key(record.workspace_path)).second)
            continue;
        std::filesystem::path workspace = record.workspace_path;
        std::error_code error;
        // An unreadable path also counts as no directory, and its records are dropped without a
        // pop.
        if (!std::filesystem::is_directory(workspace, error)) {
            for (auto const& gone : state.merge_stashes.of_workspace(workspace))
                state.merge_stashes.remove(gone);
            continue;
        }
        settle_merge_stashes(state, host, workspace);
    }
}

// The job holds state and host by reference, so both must outlive it. Its reports stay queued.
void start_merge_stash_recovery(AppState& state, Host& host, WorkerPool& pool)
{
    if (state.merge_stashes.all().empty())
        return;
    auto submitted = pool.submit([&state, &host] { settle_recorded_workspaces(state, host); });
    if (!submitted)
        log_error("vorn_lib", "Could not start bringing back stashed changes: " + submitted.error().shown());
}

}
