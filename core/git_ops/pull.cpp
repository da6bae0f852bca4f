/*
 * Runs "git pull" under the repository's lock, sorts a failed run into conflicts or git's own
 * text, and undoes a pull that stopped halfway. The abort looks for a rebase first and otherwise
 * falls back to aborting a merge.
 */
#include "git_ops/pull.h"

#include "git_ops/merge_abort.h"

#include <mutex>
#include <shared_mutex>

namespace vorn {

Json to_json(PullResult const& result)
{
    Json conflicts = nullptr;
    if (result.conflicts) {
        conflicts = Json::array();
        for (auto const& conflict : *result.conflicts)
            conflicts.push_back(to_json(conflict));
    }
    return Json {
        {"success", result.success},
        {"conflicts", std::move(conflicts)},
        {"error", result.error ? Json(*result.error) : Json(nullptr)},
    };
}

Result<PullResult> pull_workspace(RepoLocks& locks, std::string const& workspace_path, std::chrono::milliseconds time_limit)
{
    auto lock = locks.lock_for(workspace_path);
    std::unique_lock guard(*lock);

    auto pulled = TRY(run_git_status(workspace_path, {"pull"}, RemoteRun {"git pull", time_limit}));
    PullResult result;
    if (pulled.success) {
        result.success = true;
        return result;
    }
    // Still under the lock, so the listing shows what this pull left. If status fails too, the
    // empty text yields no conflicts and the pull's error is reported.
    auto status = run_git(workspace_path, {"status", "--porcelain"}).value_or("");
    auto conflicts = parse_conflicts(status);
    if (conflicts.empty())
        result.error = std::move(pulled.error);
    else
        result.conflicts = std::move(conflicts);
    return result;
}

bool rebase_in_progress(std::filesystem::path const& folder)
{
    for (char const* name : {"rebase-merge", "rebase-apply"}) {
        // git is asked for the path because a linked worktree keeps this state outside its own
        // folder. A relative answer is joined to folder; an absolute one replaces it.
        auto path = run_git(folder, {"rev-parse", "--git-path", name});
        if (!path)
            return false;
        std::error_code error;
        if (std::filesystem::is_directory(folder / *path, error))
            return true;
    }
    return false;
}

Result<void> abort_pull_in_progress(std::filesystem::path const& folder)
{
    if (rebase_in_progress(folder)) {
        TRY(run_git(folder, {"rebase", "--abort"}));
        return {};
    }
    return abort_merge_in_progress(folder);
}

Result<void> abort_pull(RepoLocks& locks, std::string const& workspace_path)
{
    auto lock = locks.lock_for(workspace_path);
    std::unique_lock guard(*lock);
    return abort_pull_in_progress(workspace_path);
}

}
