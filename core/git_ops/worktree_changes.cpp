#include "git_ops/worktree_changes.h"

#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"

#include <unordered_set>

namespace vorn {

AppError git_diff_start_failure(AppError error)
{
    if (error.kind == ErrorKind::InvalidPath)
        return error;
    return AppError {ErrorKind::SpawnFailed, "git diff: " + error.detail};
}

Result<bool> inside_work_tree(std::filesystem::path const& folder)
{
    auto tree = require_work_tree(folder);
    if (tree)
        return true;
    if (tree.error().kind == ErrorKind::NotGitRepo)
        return false;
    return git_diff_start_failure(std::move(tree).error());
}

void append_untracked(std::vector<FileChange>& changes, std::string_view listing)
{
    std::unordered_set<std::string> known;
    for (auto const& change : changes)
        known.insert(change.path);
    for (auto line : split_lines(listing)) {
        auto path = trim_white_space(line);
        if (path.empty() || known.contains(std::string(path)))
            continue;
        changes.push_back(FileChange {std::string(path), 0, 0, FileChangeStatus::Added, false});
    }
}

namespace {

// The staged files of a repository whose HEAD has no commit yet, or nothing when HEAD exists (git
// failed for another reason) or the folder is no repository.
Result<std::optional<std::vector<FileChange>>> staged_changes_without_head(std::filesystem::path const& folder)
{
    auto head = start_git(folder, {"rev-parse", "--verify", "--quiet", "HEAD"});
    if (!head)
        return git_diff_start_failure(std::move(head).error());
    if (head->exit_code == 0)
        return std::optional<std::vector<FileChange>>();
    auto staged = start_git(folder, {"diff", "--cached", "--numstat"});
    if (!staged)
        return git_diff_start_failure(std::move(staged).error());
    if (staged->exit_code != 0)
        return std::optional<std::vector<FileChange>>();
    return std::optional(parse_numstat(staged->stdout_text));
}

}

Result<std::vector<FileChange>> worktree_changes(std::filesystem::path const& folder)
{
    if (!path_exists(folder))
        return AppError {ErrorKind::WorktreeGone, folder.string()};
    if (!TRY(inside_work_tree(folder)))
        return std::vector<FileChange> {};

    auto tracked = start_git(folder, {"diff", "--numstat", "HEAD"});
    if (!tracked)
        return git_diff_start_failure(std::move(tracked).error());
    std::vector<FileChange> changes;
    if (tracked->exit_code == 0) {
        changes = parse_numstat(tracked->stdout_text);
    } else {
        // A repository without a commit has no HEAD to compare with; its staged and untracked
        // files are still the work the user wants to see.
        auto staged = TRY(staged_changes_without_head(folder));
        if (!staged)
            return changes;
        changes = std::move(*staged);
    }

    auto untracked = start_git(folder, {"ls-files", "--others", "--exclude-standard"});
    if (untracked && untracked->exit_code == 0)
        append_untracked(changes, untracked->stdout_text);
    return changes;
}

Result<std::vector<FileChange>> branch_changes(std::filesystem::path const& folder, std::string const& base)
{
    if (!path_exists(folder))
        return AppError {ErrorKind::WorktreeGone, folder.string()};
    // A base that git would read as an option is no branch git could compare with.
    if (base.starts_with('-'))
        return worktree_changes(folder);
    if (!TRY(inside_work_tree(folder)))
        return std::vector<FileChange> {};

    auto committed = start_git(folder, {"diff", base + "...HEAD", "--numstat"});
    if (!committed)
        return git_diff_start_failure(std::move(committed).error());
    if (committed->exit_code != 0)
        return worktree_changes(folder);
    return parse_numstat(committed->stdout_text);
}

}
