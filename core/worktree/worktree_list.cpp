/*
 * Turns git's worktree listing into entries by walking its fields in order: a path field opens an
 * entry, and a branch field after it fills in the latest one.
 */
#include "worktree/worktree_list.h"

#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"

namespace vorn {

std::vector<ListedWorktree> parse_worktree_listing(std::string_view listing)
{
    constexpr std::string_view path_field = "worktree ";
    constexpr std::string_view branch_field = "branch refs/heads/";
    std::vector<ListedWorktree> entries;
    // The explicit length 1 makes the separator a single NUL; built from the literal alone, the
    // view would be empty.
    for (auto field : split_on(listing, std::string_view("\0", 1))) {
        // The fields "worktree /r", "HEAD 1a2b", "branch refs/heads/main" give one entry, /r with
        // branch "main"; the HEAD field matches neither prefix and is skipped.
        if (field.starts_with(path_field))
            entries.push_back(ListedWorktree {std::filesystem::path(std::string(field.substr(path_field.size()))), {}});
        else if (field.starts_with(branch_field) && !entries.empty())
            entries.back().branch = std::string(field.substr(branch_field.size()));
    }
    return entries;
}

std::optional<std::vector<ListedWorktree>> list_worktrees(std::filesystem::path const& repository)
{
    auto output = start_git(repository, {"worktree", "list", "--porcelain", "-z"});
    if (!output || output->exit_code != 0)
        return std::nullopt;
    return parse_worktree_listing(output->stdout_text);
}

}
