#pragma once
// The names a push and a pull request take from outside. A push names what it pushes in full
// (refs/heads/<b>:refs/heads/<b>) to a configured remote, so no name can force a push ("+main"),
// delete a remote branch (":x"), write another one ("main:refs/heads/x") or push to a path or
// address instead of a remote.

#include "base/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vorn {

// A branch name git accepts as one ("git check-ref-format --branch" in folder, which refuses ":",
// "..", blanks, "HEAD" and the like, and whose answer must be the name itself, so "@{-1}" does not
// stand for another branch), not starting with "-" or "+". InvalidPath "Invalid branch name: {}".
Result<void> check_branch_name(std::filesystem::path const& folder, std::string_view branch);

// A remote's name as "git remote" in folder lists it; anything else (a path, an address, an
// unknown name) is InvalidPath "Invalid remote name: {}". run_git's failure when git cannot list.
Result<void> check_configured_remote(std::filesystem::path const& folder, std::string_view remote);

// "refs/heads/<branch>:refs/heads/<branch>".
std::string branch_refspec(std::string_view branch);

}
