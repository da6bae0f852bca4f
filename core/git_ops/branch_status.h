#pragma once
// How a workspace's current branch stands against its upstream, and which branches its remotes
// have. Both read under the repository's lock for reading, so they never see a git-changing
// command of the same repository half done.

#include "base/json.h"
#include "base/result.h"
#include "git_ops/repo_locks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

struct BranchStatus {
    uint32_t ahead = 0;
    uint32_t behind = 0;
    std::string local_branch;
    std::optional<std::string> remote_branch;
    bool has_remote = false;
    // The remote a push without arguments goes to (default_remote); none without a remote.
    std::optional<std::string> push_remote;
};

Json to_json(BranchStatus const& status);

// Fetches quietly first (bounded by network_time_limit), then counts the commits between HEAD
// and its upstream. Reads under the repository's lock, but lets it go during the fetch, so a
// writer waits for no network. Fails only when the remote listing fails.
Result<BranchStatus> branch_status(RepoLocks& locks, std::string const& workspace_path);

// The remote branch names without their remote's name, sorted by bytes, without duplicates.
Result<std::vector<std::string>> list_remote_branches(RepoLocks& locks, std::string const& workspace_path);

// The (ahead, behind) pair of "rev-list --left-right --count" output; what does not read as a
// number counts as 0.
std::pair<uint32_t, uint32_t> parse_left_right_counts(std::string_view counts);

// The branch names of a "branch -r --format=%(refname:short)" listing, as list_remote_branches
// answers them.
std::vector<std::string> parse_remote_branch_listing(std::string_view listing);

}
