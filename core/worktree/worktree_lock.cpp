/*
 * Hands out one shared mutex per normalized repository path from a process-wide map, which a
 * second mutex guards only during the lookup; the caller locks the returned one.
 */
#include "worktree/worktree_lock.h"

#include "git_ops/repo_locks.h"

#include <string>
#include <unordered_map>

namespace vorn {

std::shared_ptr<std::mutex> worktree_mutex(std::filesystem::path const& repository)
{
    static std::mutex map_mutex;
    static std::unordered_map<std::string, std::shared_ptr<std::mutex>> mutexes;
    std::lock_guard lock(map_mutex);
    auto& entry = mutexes[RepoLocks::normalize_key(repository.string())];
    // A new key starts with a null pointer; creating the mutex while map_mutex is held gives
    // concurrent first callers the same one.
    if (!entry)
        entry = std::make_shared<std::mutex>();
    return entry;
}

}
