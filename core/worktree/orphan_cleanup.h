#pragma once
// The clean-up of worktrees and branches that Vorn made and no agent uses any more. It removes
// only what is provably Vorn's and provably without work of its own: a registered linked worktree
// under <workspace>/.worktrees whose changes are all on the repository's default branch, and
// vorn/* branches whose every commit is on that branch. Anything it cannot prove is left alone.

#include "git_ops/repo_locks.h"
#include "worktree/orphan_rules.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

struct OrphanCleanupRequest {
    // Repository folders in the order given; duplicates are processed twice.
    std::vector<std::filesystem::path> workspaces;
    OrphanGuards guards;
    // When set, read for each workspace once its worktree lock is held, instead of guards: the
    // agents listed by then (a spawn holds the lock until its agent is listed).
    std::function<OrphanGuards()> current_guards;
    // The worktree branches of the listed agents, read when the branch pruning starts so that
    // agents spawned meanwhile are seen.
    std::function<std::vector<std::string>()> protected_branches;
};

// Answers the number of worktree folders whose removal was attempted. Every failure is logged and
// skipped. Each workspace is cleaned under its worktree lock (RepoLocks), like worktree
// creation and removal. In a repository without a remote, "merged" means on the local default
// branch: init.defaultBranch when that branch exists, else the main checkout's branch.
uint32_t cleanup_orphans(RepoLocks& locks, OrphanCleanupRequest const& request);

// The branch a workspace's worktrees are judged against: the default remote's (resolve_default_branch),
// or without any remote the local one described above; nothing when neither can be found.
std::optional<std::string> cleanup_default_branch(std::filesystem::path const& workspace);

// Whether the worktree at candidate holds work that is not on default_branch: anything git status
// lists (other than the permissions file Vorn itself wrote there), or a difference between the
// default branch and HEAD. Without a default branch, or when git fails, the answer is yes.
bool has_unmerged_work(std::filesystem::path const& candidate, std::optional<std::string> const& default_branch);

// The folders the clean-up looks at in one workspace: the folders under .worktrees/vorn, then the
// legacy folders .worktrees/vorn-*. Symbolic links are never candidates.
std::vector<std::filesystem::path> orphan_candidates(std::filesystem::path const& workspace);

}
