#pragma once
// Bringing home the user's changes that a conflicted merge put aside, once the merge has ended,
// however it ended: aborted (abort_merge, abort_pull), resolved by a commit of the user's or the
// resolving agent's, or left behind by a program that ended mid-merge. The entries are found by
// the records of MergeStashRecords and popped by their commit id, never by their place.

#include "app/app_state.h"
#include "base/json.h"
#include "git_ops/merge_stash_records.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

class Host;
class WorkerPool;

// One recorded entry that was dealt with.
struct SettledStash {
    MergeStashRecord record;
    bool restored = false;
    std::optional<std::string> kept_text; // why it stays in the stash list, and where
    std::vector<std::string> files;       // files left in conflict by the attempt
};

// With the workspace's repository write lock held: when no merge is in progress there, pops every
// entry recorded for it that git lists as the merge's own (a record whose entry git no longer
// lists is forgotten: someone took it, or it never was the merge's), puts the agent of each merge
// that ended back from Conflicted (Merged when the commit that ended it holds the agent's work,
// else Committed with a report that the merge was abandoned) and drops the records; a record whose
// agent is not listed stays, without its entry, until it is. No git runs in the folder unless an
// entry of the merge's is listed there or the record's agent works in it. Nothing happens while a
// merge is in progress.
std::vector<SettledStash> settle_merge_stashes_locked(AppState& state, Host& host, std::filesystem::path const& workspace);

// settle_merge_stashes_locked, then its reports (and any waiting) told to the page: for the git
// commands on a workspace, before their own work.
void settle_merge_stashes_before_command(AppState& state, Host& host, std::filesystem::path const& workspace);

// The same as settle_merge_stashes_locked, taking the write lock itself, and only when something is recorded for the workspace;
// what was settled is queued as reports for the page.
void settle_merge_stashes(AppState& state, Host& host, std::filesystem::path const& workspace);

// Queues the reports of settled entries ("merge-stash" payloads: workspace_path, agent_id,
// stash_id, restored, files, message).
void queue_merge_stash_reports(AppState& state, std::vector<SettledStash> const& settled);

// Emits the queued reports as "merge-stash" events, oldest first.
void announce_merge_stash_reports(AppState& state, Host& host);

// Settles every workspace that has records, one after another, each under its write lock; the
// records of a workspace folder that is not there wait for a later start. The reports wait in the
// queue.
void settle_recorded_workspaces(AppState& state, Host& host);

// Queues a report ("merge-stash", not restored) for each record of the file that was set aside
// as not the program's own.
void queue_set_aside_reports(AppState& state);

// At start: the reports of records set aside, then settle_recorded_workspaces as a job on the pool, so the window never waits for git.
// Its reports wait until the page asks for the git state (announce_merge_stash_reports): before
// that, nobody listens.
void start_merge_stash_recovery(AppState& state, Host& host, WorkerPool& pool);

}
