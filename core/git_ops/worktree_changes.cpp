#include "git_ops/worktree_changes.h"

#include "base/file_io.h"
#include "git_ops/diff_listing.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"

#include <sys/stat.h>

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

uint64_t new_file_line_count(std::filesystem::path const& file, uint64_t size_cap)
{
    struct stat entry {};
    if (::lstat(file.c_str(), &entry) != 0)
        return 0;
    // A link is shown as its target's text: one line.
    if (S_ISLNK(entry.st_mode))
        return 1;
    if (!S_ISREG(entry.st_mode) || entry.st_size == 0 || static_cast<uint64_t>(entry.st_size) > size_cap)
        return 0;
    auto bytes = read_regular_file(file, size_cap);
    if (!bytes)
        return 0;
    // git's own test for a binary file: a NUL byte near the start.
    if (std::string_view(*bytes).substr(0, 8000).find('\0') != std::string_view::npos)
        return 0;
    uint64_t lines = 0;
    for (char c : *bytes)
        lines += c == '\n';
    return lines + (bytes->back() != '\n' ? 1 : 0);
}

void append_untracked(std::filesystem::path const& folder, std::vector<FileChange>& changes, std::string_view listing)
{
    std::unordered_set<std::string> known;
    for (auto const& change : changes)
        known.insert(change.path);
    // Lines are counted as git would count them, up to a budget: the totals of an agent that
    // wrote a large new file should not read +0, and a folder of huge files should not be read
    // whole every few seconds.
    uint64_t budget = untracked_count_budget;
    for (auto path : split_on(listing, std::string_view("\0", 1))) {
        if (path.empty() || known.contains(std::string(path)))
            continue;
        uint64_t lines = budget > 0 ? new_file_line_count(folder / path, std::min(budget, untracked_file_size_cap)) : 0;
        std::error_code ec;
        auto size = std::filesystem::file_size(folder / path, ec);
        budget -= std::min(budget, ec ? 0 : static_cast<uint64_t>(size));
        changes.push_back(FileChange {std::string(path), lines, 0, FileChangeStatus::Added, false});
    }
}

GitArguments listing_arguments(GitArguments revisions)
{
    GitArguments arguments {"diff"};
    for (auto& option : diff_listing_options())
        arguments.push_back(std::move(option));
    arguments.insert(arguments.end(), revisions.begin(), revisions.end());
    return arguments;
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
    auto staged = start_git(folder, listing_arguments({"--cached"}));
    if (!staged)
        return git_diff_start_failure(std::move(staged).error());
    if (staged->exit_code != 0)
        return std::optional<std::vector<FileChange>>();
    return std::optional(parse_diff_listing(staged->stdout_text).changes);
}

}

Result<std::vector<FileChange>> worktree_changes(std::filesystem::path const& folder, WorkTreeCheck check)
{
    if (!path_exists(folder))
        return AppError {ErrorKind::WorktreeGone, folder.string()};
    if (check == WorkTreeCheck::Ask && !TRY(inside_work_tree(folder)))
        return std::vector<FileChange> {};

    auto tracked = start_git(folder, listing_arguments({"HEAD"}));
    if (!tracked)
        return git_diff_start_failure(std::move(tracked).error());
    std::vector<FileChange> changes;
    if (tracked->exit_code == 0) {
        changes = parse_diff_listing(tracked->stdout_text).changes;
    } else {
        // A repository without a commit has no HEAD to compare with; its staged and untracked
        // files are still the work the user wants to see.
        auto staged = TRY(staged_changes_without_head(folder));
        if (!staged)
            return changes;
        changes = std::move(*staged);
    }

    auto untracked = start_git(folder, {"ls-files", "-z", "--others", "--exclude-standard"});
    if (untracked && untracked->exit_code == 0)
        append_untracked(folder, changes, untracked->stdout_text);
    return changes;
}

Result<std::vector<FileChange>> branch_changes(std::filesystem::path const& folder, std::string const& base,
    WorkTreeCheck check)
{
    if (!path_exists(folder))
        return AppError {ErrorKind::WorktreeGone, folder.string()};
    // A base that git would read as an option is no branch git could compare with.
    if (base.starts_with('-'))
        return worktree_changes(folder, check);
    if (check == WorkTreeCheck::Ask && !TRY(inside_work_tree(folder)))
        return std::vector<FileChange> {};

    auto committed = start_git(folder, listing_arguments({base + "...HEAD"}));
    if (!committed)
        return git_diff_start_failure(std::move(committed).error());
    if (committed->exit_code != 0)
        return worktree_changes(folder, WorkTreeCheck::Known);
    return parse_diff_listing(committed->stdout_text).changes;
}

}
