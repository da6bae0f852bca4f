#pragma once
// The remote and the branch a workspace is compared with, chosen without asking the user.

#include "base/result.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// "origin" when git lists it, else the first remote git lists. NoRemote "No remote configured for
// this repository" without any; run_git's failure when the listing fails.
Result<std::string> default_remote(std::filesystem::path const& folder);

// The remote choice applied to the output of "git remote"; nothing when the listing is empty.
std::optional<std::string> choose_remote(std::string_view remote_listing);

// The branch the default remote's HEAD names (as the repository knows it, else as the remote
// answers within remote_head_time_limit), else "main" or "master" when the remote has that branch,
// else the branch the folder is on, else (a detached HEAD) "main". Fails only when no remote can
// be picked.
Result<std::string> resolve_default_branch(std::filesystem::path const& folder);

// How long the remote is asked for its HEAD.
inline constexpr std::chrono::milliseconds remote_head_time_limit {10'000};

// The branch a "git ls-remote --symref <remote> HEAD" listing names; nothing when it names none.
std::optional<std::string> remote_head_branch(std::string_view listing);

// A branch or revision that came from the page and would reach git's command line: one that git
// would read as an option is refused with InvalidPath "Invalid branch name: {}".
Result<void> check_branch_argument(std::string_view branch);
// The same for a remote's name: InvalidPath "Invalid remote name: {}".
Result<void> check_remote_argument(std::string_view remote);

}
