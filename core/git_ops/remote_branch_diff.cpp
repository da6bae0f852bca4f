#include "git_ops/remote_branch_diff.h"

#include "git_ops/default_branch.h"
#include "git_ops/diff_listing.h"
#include "git_ops/file_diff.h"
#include "git_ops/git_runner.h"
#include "git_ops/worktree_changes.h"

namespace vorn {

namespace {

// What the remote has that the local branch lacks: the changes since their merge base, so a commit
// made only locally does not show as the remote taking lines away.
std::string range_argument(RemoteBranchRange const& range) { return range.target + "..." + range.tracking_branch; }

}

Result<RemoteBranchRange> choose_remote_branch_range(std::string const& workspace_path,
    std::optional<std::string> const& target_branch)
{
    if (target_branch)
        TRY(check_branch_argument(*target_branch));
    std::string target = target_branch ? *target_branch : resolve_default_branch(workspace_path).value_or("main");
    std::string remote = default_remote(workspace_path).value_or("origin");
    // The range starts with the target; one that begins with "-" would reach git as an option.
    TRY(check_branch_argument(target));
    return RemoteBranchRange {target, remote + "/" + target};
}

Result<WorktreeDiff> remote_branch_changes(std::string const& workspace_path, RemoteBranchRange const& range)
{
    if (!path_exists(workspace_path))
        return AppError {ErrorKind::WorktreeGone, shown_path(workspace_path)};
    // A folder outside any repository (/, /etc) has no branch to compare: said as everywhere else.
    TRY(require_work_tree(workspace_path));
    std::vector<FileChange> changes;
    auto output = start_git(workspace_path, listing_arguments({range_argument(range)}));
    if (!output)
        return git_diff_start_failure(std::move(output).error());
    if (output->exit_code == 0)
        changes = parse_diff_listing(output->stdout_text).changes;
    return make_worktree_diff("", workspace_path, std::move(changes));
}

Result<std::string> remote_branch_file_diff(std::string const& workspace_path, std::string const& file_path,
    RemoteBranchRange const& range)
{
    if (!path_exists(workspace_path))
        return AppError {ErrorKind::WorktreeGone, shown_path(workspace_path)};
    if (auto tree = require_work_tree(workspace_path); !tree) {
        if (tree.error().kind != ErrorKind::NotGitRepo)
            return git_diff_start_failure(std::move(tree).error());
        return AppError {ErrorKind::SpawnFailed, "git diff failed: " + tree.error().detail};
    }
    auto output = path_diff(workspace_path, {range_argument(range)}, file_path);
    if (!output)
        return git_diff_start_failure(std::move(output).error());
    if (output->exit_code != 0)
        return AppError {ErrorKind::SpawnFailed, "git diff failed: " + trimmed(output->stderr_text)};
    if (!output->stdout_text.empty())
        return std::move(output->stdout_text);
    return untracked_file_diff(workspace_path, file_path);
}

}
