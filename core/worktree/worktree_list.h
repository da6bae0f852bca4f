#pragma once
// The worktrees git registers for a repository, read from "git worktree list --porcelain -z", so a
// path holding a line break is read as the one path it is.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct ListedWorktree {
    std::filesystem::path path;
    std::optional<std::string> branch; // the checked-out branch without "refs/heads/"; none when detached or bare
};

// The entries of the listing in git's order: the main working tree first. nullopt when git fails.
std::optional<std::vector<ListedWorktree>> list_worktrees(std::filesystem::path const& repository);

// The entries of a "--porcelain -z" listing: NUL-ended fields, an empty field after each entry.
std::vector<ListedWorktree> parse_worktree_listing(std::string_view listing);

}
