/*
 * Cleans workspaces in two passes: the first removes worktree folders that no guard spares and
 * that hold no unmerged work, the second deletes vorn/ branches already merged into the default
 * branch. The first pass comes before the second because a branch checked out in a worktree cannot
 * be deleted by git. Both passes share one cache of default branches, and each takes the
 * workspace's worktree lock before it asks for the current guards or protected branches. Where git
 * gives no answer about a worktree's changes, or no default branch is known, the worktree stays.
 */
#include "worktree/orphan_cleanup.h"

#include "base/file_io.h"
#include "base/log.h"
#include "git_ops/default_branch.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"
#include "worktree/worktree_create.h"
#include "worktree/worktree_list.h"
#include "worktree/worktree_remove.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>

namespace vorn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view log_target = "vorn_lib::commands";
// A settings file larger than what we write is not ours in any case: it is never read whole.
constexpr size_t max_claude_settings_bytes = claude_settings_content.size();

bool is_real_directory(fs::directory_entry const& entry)
{
    // symlink_status does not follow links, so a link to a directory elsewhere never becomes a
    // candidate for removal.
    std::error_code error;
    auto status = entry.symlink_status(error);
    return !error && status.type() == fs::file_type::directory;
}

// A missing or unreadable folder gives an empty list, and an error midway ends the walk with what
// was found so far.
std::vector<fs::path> directories_in(fs::path const& folder, bool legacy_only)
{
    std::vector<fs::path> found;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return found;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        if (!is_real_directory(*it))
            continue;
        if (legacy_only && !it->path().filename().string().starts_with("vorn-"))
            continue;
        found.push_back(it->path());
    }
    return found;
}

// The permissions file create_agent_worktree writes is not the agent's work. It counts as ours
// only while its content is exactly what we wrote.
bool is_own_settings_line(std::string_view line, fs::path const& candidate)
{
    if (line != "?? .claude/settings.local.json")
        return false;
    auto content = read_regular_file(candidate / ".claude" / "settings.local.json", max_claude_settings_bytes);
    return content && *content == claude_settings_content;
}

// The same file is kept out of git's status by info/exclude, so it is also looked at directly: a
// copy that is no longer what we wrote is someone's work.
bool own_settings_edited(fs::path const& candidate)
{
    auto path = candidate / ".claude" / "settings.local.json";
    if (!path_entry_exists(path))
        return false;
    auto content = read_regular_file(path, max_claude_settings_bytes);
    // A file that exists but cannot be read counts as edited, which keeps the worktree.
    return !content || *content != claude_settings_content;
}

// Without a remote: init.defaultBranch when that branch exists, else the branch of the main
// checkout (the first entry git lists), when it has one.
std::optional<std::string> local_default_branch(fs::path const& workspace)
{
    if (auto configured = run_git(workspace, {"config", "--get", "init.defaultBranch"}))
        if (local_branch_exists(workspace, std::string(trim_white_space(*configured))))
            return std::string(trim_white_space(*configured));
    auto worktrees = list_worktrees(workspace);
    if (!worktrees || worktrees->empty())
        return std::nullopt;
    return worktrees->front().branch;
}

// Holds references only, so everything passed in must outlive the object; cleanup_orphans uses it
// as a temporary within one loop step. The count runs on across workspaces.
struct WorkspaceCleanup {
    fs::path const& workspace;
    std::optional<std::string> const& default_branch;
    OrphanGuards const& guards;
    uint32_t& count;

    // The order of the checks matters: the .git test has to come before the first git command run
    // inside the candidate, and the branch must be known before it is compared with the protected
    // ones.
    void run()
    {
        bool prune = false;
        for (auto const& candidate : orphan_candidates(workspace)) {
            if (auto reason = spare_reason(candidate, guards); reason != SpareReason::None) {
                if (reason == SpareReason::ContainsWorkingFolder)
                    log_info(log_target, "Skipping worktree containing CWD: " + candidate.string());
                continue;
            }
            // Without a .git of its own, every git command there would act on the enclosing
            // repository (the user's checkout): such a folder is never judged or removed.
            if (!path_entry_exists(candidate / ".git")) {
                log_info(log_target, "Leaving folder without its own .git alone: " + candidate.string());
                // Git may still have such a folder registered as a worktree. One prune after the
                // loop clears those entries.
                prune = true;
                continue;
            }
            if (!is_linked_worktree_of(workspace, candidate)) {
                log_info(log_target, "Leaving folder that is no worktree of this repository alone: " + candidate.string());
                continue;
            }
            std::optional<std::string> branch;
            // On a detached HEAD git prints the word HEAD, which lacks the vorn/ prefix, so no
            // branch is deleted later. The same holds when the command fails and branch stays
            // empty.
            if (auto head = run_git(candidate, {"rev-parse", "--abbrev-ref", "HEAD"}))
                branch = *head;
            if (branch
                && std::find(guards.protected_branches.begin(), guards.protected_branches.end(), *branch)
                    != guards.protected_branches.end()) {
                log_info(log_target, "Skipping worktree of a saved agent's branch: " + candidate.string());
                continue;
            }
            if (has_unmerged_work(candidate, default_branch)) {
                log_info(log_target, "Skipping orphan with unmerged changes: " + candidate.string());
                continue;
            }
            remove_candidate(candidate, branch);
        }
        if (prune && !prune_worktrees(workspace))
            log_warn(log_target, "git worktree prune failed in " + workspace.string());
    }

    void remove_candidate(fs::path const& candidate, std::optional<std::string> const& branch)
    {
        log_info(log_target, "Cleaning up orphaned worktree: " + candidate.string());
        // The worktree goes before its branch, since git refuses to delete a branch that is still
        // checked out.
        if (auto removed = remove_worktree(candidate, workspace); !removed)
            log_warn(log_target, "Orphan cleanup failed for " + candidate.string() + ": " + removed.error().shown());
        // Only branches under vorn/ are up for deletion: vorn/fix may go, while feature/x stays
        // even though its worktree was removed.
        if (branch && branch->starts_with("vorn/"))
            delete_if_merged(*branch, "Orphan branch delete failed for ");
        ++count;
    }

    void delete_if_merged(std::string const& branch, std::string_view failure_text)
    {
        // Without a default branch nothing can be shown to be merged, so the branch is kept.
        if (!default_branch || !branch_merged_into(workspace, branch, *default_branch)) {
            log_info(log_target, "Keeping branch " + branch + ": it has commits that are not on the default branch");
            return;
        }
        if (auto deleted = delete_branch(workspace, branch); !deleted)
            log_warn(log_target, std::string(failure_text) + branch + ": " + deleted.error().shown());
    }

    // Catches merged vorn/ branches whatever became of their worktrees, including those whose
    // folder is already gone.
    void prune_stale_branches(std::vector<std::string> const& protected_branches)
    {
        if (!default_branch)
            return;
        // The explicit format yields bare names without the markers git puts before checked-out
        // branches, so they compare directly with the protected list.
        auto listing = start_git(workspace, {"branch", "--list", "vorn/*", "--format=%(refname:short)"});
        if (!listing || listing->exit_code != 0)
            return;
        for (auto line : split_lines(listing->stdout_text)) {
            std::string branch(trim_white_space(line));
            if (branch.empty()
                || std::find(protected_branches.begin(), protected_branches.end(), branch) != protected_branches.end())
                continue;
            if (!branch_merged_into(workspace, branch, *default_branch))
                continue;
            log_info(log_target, "Pruning stale branch: " + branch);
            if (auto deleted = delete_branch(workspace, branch); !deleted)
                log_warn(log_target, "Stale branch delete failed for " + branch + ": " + deleted.error().shown());
        }
    }
};

}

// Falls back to local branches only when the repository has no remote. Any other error gives
// nothing, which makes has_unmerged_work answer true and prune_stale_branches return at once.
std::optional<std::string> cleanup_default_branch(fs::path const& workspace)
{
    auto branch = resolve_default_branch(workspace);
    if (branch)
        return *branch;
    if (branch.error().kind == ErrorKind::NoRemote)
        if (auto local = local_default_branch(workspace))
            return local;
    log_info(log_target,
        "No default branch for " + workspace.string() + " (" + branch.error().shown() + "): nothing there is cleaned");
    return std::nullopt;
}

// Covers two layouts: every folder in .worktrees/vorn, and folders such as .worktrees/vorn-abc
// directly in .worktrees. The folder vorn itself lacks the dash, so the second scan does not offer
// it.
std::vector<fs::path> orphan_candidates(fs::path const& workspace)
{
    auto candidates = directories_in(workspace / ".worktrees" / "vorn", false);
    auto legacy = directories_in(workspace / ".worktrees", true);
    candidates.insert(candidates.end(), legacy.begin(), legacy.end());
    return candidates;
}

// Answers true in every case of doubt, because false clears the way for removal. Uncommitted
// changes are checked first, then committed ones against the default branch.
bool has_unmerged_work(fs::path const& candidate, std::optional<std::string> const& default_branch)
{
    auto status = start_git(candidate, {"status", "--porcelain", "--untracked-files=all"});
    if (!status || status->exit_code != 0)
        return true;
    for (auto line : split_lines(status->stdout_text)) {
        if (!trim_white_space(line).empty() && !is_own_settings_line(line, candidate))
            return true;
    }
    if (own_settings_edited(candidate))
        return true;
    if (!default_branch)
        return true;
    // Three dots compare HEAD with its merge base, so commits the default branch gained since do
    // not count. If HEAD is at A and the default branch has moved on to B, the diff is empty; a
    // commit C on top of A that changes a file shows up and keeps the worktree.
    auto diff = start_git(candidate, {"diff", "--stat", "--end-of-options", *default_branch + "...HEAD"});
    if (!diff || diff->exit_code != 0)
        return true;
    return !trim_white_space(diff->stdout_text).empty();
}

uint32_t cleanup_orphans(RepoLocks& locks, OrphanCleanupRequest const& request)
{
    uint32_t count = 0;
    // The default branch is looked up once per workspace and reused by the branch pruning.
    std::map<fs::path, std::optional<std::string>> default_branches;
    // The returned reference stays valid while other workspaces are added, since std::map does not
    // move its elements. An empty result is cached too, so a failed lookup is not repeated in the
    // second pass.
    auto default_for = [&](fs::path const& workspace) -> std::optional<std::string> const& {
        auto it = default_branches.find(workspace);
        if (it == default_branches.end())
            it = default_branches.emplace(workspace, cleanup_default_branch(workspace)).first;
        return it->second;
    };
    // A relative path would depend on the process's working directory, so it is skipped in both
    // passes.
    auto usable = [](fs::path const& workspace) { return workspace.is_absolute(); };

    for (auto const& workspace : request.workspaces) {
        if (!usable(workspace) || !path_entry_exists(workspace / ".worktrees"))
            continue;
        auto const& default_branch = default_for(workspace);
        std::lock_guard lock(*locks.worktree_lock_for(workspace.string()));
        // Read under the lock, and the callback wins over the fixed guards in the request, so the
        // decision rests on the state at this moment.
        auto guards = request.current_guards ? request.current_guards() : request.guards;
        WorkspaceCleanup {workspace, default_branch, guards, count}.run();
    }
    // Workspaces without a .worktrees folder are included here, as they can still have stale
    // branches.
    for (auto const& workspace : request.workspaces) {
        if (!usable(workspace))
            continue;
        auto const& default_branch = default_for(workspace);
        std::lock_guard lock(*locks.worktree_lock_for(workspace.string()));
        // With no callback the list is empty, and the merge check alone decides which branches go.
        auto protected_branches = request.protected_branches ? request.protected_branches() : std::vector<std::string> {};
        WorkspaceCleanup {workspace, default_branch, request.guards, count}.prune_stale_branches(protected_branches);
    }
    return count;
}

}
