#include "flows/merge_stash_settle.h"

#include "agent/agent_adapter.h"
#include "base/host.h"
#include "base/ignore_error.h"
#include "base/log.h"
#include "base/worker_pool.h"
#include "flows/agent_git_frame.h"
#include "git_ops/auto_stash.h"
#include "git_ops/git_runner.h"
#include "git_ops/merge_abort.h"
#include "git_ops/merge_verify.h"
#include "lifecycle/agent_registry.h"

#include <set>

namespace vorn {

namespace {

constexpr std::string_view restored_text = "Your uncommitted changes that were put aside for the merge are back";

bool same_folder(std::filesystem::path const& a, std::filesystem::path const& b)
{
    return RepoLocks::normalize_key(a.string()) == RepoLocks::normalize_key(b.string());
}

// Whether the record's agent is listed, with this workspace: only then is its record acted on
// without an entry of the merge's to vouch for the folder.
bool agent_listed_in(AppState& state, std::string const& agent_id, std::filesystem::path const& workspace)
{
    auto agents = state.agent_list.lock();
    auto agent = find_agent(*agents, agent_id);
    return agent && agent->workspace_path() && same_folder(*agent->workspace_path(), workspace);
}

// "The merge of {name} into {branch} was abandoned: its work was not merged", said in the status
// bar.
void report_abandoned(AppState& state, std::filesystem::path const& workspace, AgentAdapter const& agent)
{
    state.merge_stashes.add_report(Json {{"workspace_path", workspace.string()}, {"agent_id", agent.id()}, {"stash_id", ""},
        {"restored", true}, {"files", Json::array()},
        {"message", "The merge of " + agent.name() + " into " + agent.source_branch().value_or("its branch") + " was abandoned: its work was not merged"}});
}

// The agent whose merge ended: Merged when the commit that ended it holds the agent's work
// (merge_holds_branch), also for a merge the program did not live to record. A Conflicted agent
// whose merge holds nothing of it is Committed again, said in the status bar as abandoned; any
// other agent (one put back by an abort) is left as it is. Answers false when the agent is not
// listed (yet: agents come back after a restart one by one).
bool put_agent_back(AppState& state, Host& host, std::filesystem::path const& workspace, MergeStashRecord const& record)
{
    std::optional<std::string> branch;
    {
        auto agents = state.agent_list.lock();
        auto agent = find_agent(*agents, record.agent_id);
        if (!agent)
            return false;
        if (agent->git_status() == GitStatus::Merged)
            return true;
        branch = agent->worktree_branch();
    }
    auto head = run_git(workspace, {"rev-parse", "HEAD"});
    bool moved_on = head && !record.pre_merge_commit.empty() && *head != record.pre_merge_commit;
    bool merged = moved_on && branch && merge_holds_branch(workspace, record.pre_merge_commit, *branch);
    auto agents = state.agent_list.lock();
    auto agent = find_agent(*agents, record.agent_id);
    if (!agent)
        return false;
    if (merged && agent->git_status() != GitStatus::Merged) {
        // The commit that ended the merge holds the agent's work, as a merge commit would.
        agent->set_git_status(GitStatus::Merged);
        agent->set_commit_hash(*head);
        emit_git_status_changed(host, *agent);
    } else if (!merged && agent->git_status() == GitStatus::Conflicted) {
        agent->set_git_status(GitStatus::Committed);
        report_abandoned(state, workspace, *agent);
        emit_git_status_changed(host, *agent);
    }
    return true;
}

}

std::vector<SettledStash> settle_merge_stashes_locked(AppState& state, Host& host, std::filesystem::path const& workspace)
{
    std::vector<SettledStash> settled;
    // No git runs in the folder unless an entry of the merge's is listed there, or the record's
    // agent works in it: a record alone never vouches for a folder.
    std::vector<MergeStashRecord> due;
    for (auto const& record : state.merge_stashes.of_workspace(workspace)) {
        bool agent_here = !record.agent_id.empty() && agent_listed_in(state, record.agent_id, workspace);
        if (!record.stash_id.empty() && listed_as_merge_stash(workspace, record.stash_id)) {
            due.push_back(record);
        } else if (agent_here) {
            due.push_back(record); // an entry no longer listed was taken; the agent still waits
        } else if (!record.stash_id.empty() || record.agent_id.empty()) {
            state.merge_stashes.remove(record); // its entry is gone from git's list, or it has none
        }
    }
    if (due.empty() || merge_in_progress(workspace))
        return settled;
    for (auto const& record : due) {
        if (!record.stash_id.empty()) {
            auto popped = pop_auto_stash(workspace, record.stash_id);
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
            waiting.stash_id.clear();
            ignore_error(state.merge_stashes.replace(record, std::move(waiting)), "the record stays as it was, and is acted on again");
            continue;
        }
        state.merge_stashes.remove(record);
    }
    return settled;
}

void settle_merge_stashes_before_command(AppState& state, Host& host, std::filesystem::path const& workspace)
{
    queue_merge_stash_reports(state, settle_merge_stashes_locked(state, host, workspace));
    announce_merge_stash_reports(state, host);
}

void settle_merge_stashes(AppState& state, Host& host, std::filesystem::path const& workspace)
{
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
        if (!seen.insert(RepoLocks::normalize_key(record.workspace_path)).second)
            continue;
        // A folder that is not there now (an unplugged disk, a renamed folder) keeps its records
        // for a later start.
        std::filesystem::path workspace = record.workspace_path;
        std::error_code error;
        if (!std::filesystem::is_directory(workspace, error))
            continue;
        settle_merge_stashes(state, host, workspace);
    }
}

void queue_set_aside_reports(AppState& state)
{
    for (auto const& set_aside : state.merge_stashes.take_set_aside()) {
        auto workspace = json_string(set_aside.entry, "workspace_path").value_or("");
        state.merge_stashes.add_report(Json {{"workspace_path", workspace}, {"agent_id", nullptr},
            {"stash_id", json_string(set_aside.entry, "stash_id").value_or("")}, {"restored", false}, {"files", Json::array()},
            {"message", "A merge record naming \"" + workspace + "\" was set aside (" + set_aside.reason + "): nothing was done in that folder, and the record was kept beside merge-stashes.json"}});
    }
}

void start_merge_stash_recovery(AppState& state, Host& host, WorkerPool& pool)
{
    queue_set_aside_reports(state);
    if (state.merge_stashes.all().empty())
        return;
    auto submitted = pool.submit([&state, &host] { settle_recorded_workspaces(state, host); });
    if (!submitted)
        log_error("vorn_lib", "Could not start bringing back stashed changes: " + submitted.error().shown());
}

}
