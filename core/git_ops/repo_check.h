#pragma once
// Whether a folder the user picked is a repository, and making it one.

#include "base/result.h"

#include <string>

namespace vorn {

// True when the folder itself holds a ".git" entry (a folder, or the file of a linked worktree).
bool is_git_repo(std::string const& path);

// "git init" in the folder. Fails with the plain texts "Failed to run git init: {}" (git could not
// be started there) or "git init failed: {}" (git's untrimmed error output); InvalidPath for a
// relative path, which git would resolve against our own working folder, and for the root of the
// file system ("{path} is the root of the file system"), links and ".." resolved.
Result<void> init_git_repo(std::string const& path);

}
