#pragma once
// The frame every git command about one agent runs in: copy what the command needs of the agent
// under the agent list's lock and let the list go, take the workspace's repository write lock, run
// git, then find the agent again, record its new git state and announce it with
// "git-status-changed". Lock order: the repository lock first, the agent list inside it, never the
// reverse; the agent list is never held while git runs or while a repository lock is awaited.

#include "agent/agent_info.h"
#include "app/app_state.h"
#include "base/result.h"
#include "git_ops/repo_locks.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

class AgentAdapter;
class Host;

// Owned copies of an agent's values, taken under the agent list's lock.
struct GitAgentSnapshot {
    std::string id;
    std::string name;
    std::string type_name; // "ClaudeCode" or "Codex"
    std::optional<std::filesystem::path> workspace_path;
    std::optional<std::filesystem::path> worktree_path;
    std::optional<std::string> source_branch;
    std::optional<std::string> worktree_branch;
    GitStatus git_status = GitStatus::None;
    std::optional<std::string> pre_merge_hash;
    std::optional<std::string> merged_commit;
    std::optional<std::string> restored_edits;
    std::optional<uint64_t> merge_timestamp;
};

// What a command needs of the agent: nothing, or a workspace agent (a workspace and a worktree of
// its own). Free agents and the conflict resolvers, which work in a scratch folder or right in the
// user's checkout, have no worktree of their own to commit, read, merge or push.
enum class RequiredFolder { None,
    Workspace };

// The first agent with exactly this id. Plain texts: "Agent not found", and "Git operations
// require a workspace agent" for an agent without a workspace or without a worktree.
Result<GitAgentSnapshot> snapshot_git_agent(AppState& state, std::string_view agent_id, RequiredFolder required);

// The merge commands' further checks, in this order: "Source branch not set", "Worktree branch not
// set". Branches that git would read as an option are refused too.
Result<void> require_agent_branches(GitAgentSnapshot const& agent);

// Holds a repository's write lock until it goes (or nothing, for an agent without a workspace).
class RepoWriteLock {
public:
    RepoWriteLock() = default;
    explicit RepoWriteLock(std::shared_ptr<RepoLock> mutex)
        : m_mutex(std::move(mutex))
        , m_guard(*m_mutex)
    {
    }
    bool holds() const { return m_guard.owns_lock(); }

private:
    std::shared_ptr<RepoLock> m_mutex; // declared first: outlives the guard
    std::unique_lock<RepoLock> m_guard;
};

// Waits for the write lock of the workspace's repository; without a workspace nothing is locked.
RepoWriteLock lock_repository_for_write(AppState& state, std::optional<std::filesystem::path> const& workspace);

using GitStateChange = std::function<void(AgentAdapter&)>;

// Finds the agent by id again; when it is still listed applies the change, emits
// "git-status-changed" with its record, then calls announce (for a command's further events), all
// under the agent list's lock. Answers whether the agent was still listed.
bool record_git_state(AppState& state, Host& host, std::string_view agent_id, GitStateChange const& change,
    std::function<void(AgentAdapter&)> const& announce = {});

// "git-status-changed" with the agent's current record.
void emit_git_status_changed(Host& host, AgentAdapter const& agent);

}
