#pragma once
// One lock per repository for everything that adds or takes away its worktrees and agent branches:
// creation (naming races would put an agent in the user's own checkout), removal, branch deletion
// and the orphan clean-up, which must never judge a worktree that a spawn is making.

#include <filesystem>
#include <memory>
#include <mutex>

namespace vorn {

// The repository's mutex, the same for every spelling of its path. Entries stay for the life of
// the process, like the repository locks.
std::shared_ptr<std::mutex> worktree_mutex(std::filesystem::path const& repository);

}
