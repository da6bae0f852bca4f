#pragma once
// One agent: an interactive claude or codex program in a terminal of its own. AgentAdapter holds
// what both kinds share (identity, paths, git state, the terminal handle) and starts the program;
// ClaudeCodeAdapter and CodexAdapter supply the program, its command line and their own members.
//
// Locking: an adapter has no lock of its own. Once listed in the agent list (AgentRuntime::agent_list) it is reached
// only under that list's lock, except for the terminal handle, whose calls are safe from any
// thread. Slow terminal work (a kill, a write into a full terminal input) is done after letting
// the list's lock go: copy writer() or take_session() out under the lock, use them outside.

#include "agent/agent_exit.h"
#include "agent/agent_info.h"
#include "agent/session_identity.h"
#include "base/result.h"
#include "terminal/pty_event.h"
#include "terminal/pty_handle.h"
#include "terminal/pty_session.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

class Host;

class AgentAdapter {
public:
    virtual ~AgentAdapter() = default;
    AgentAdapter(AgentAdapter const&) = delete;
    AgentAdapter& operator=(AgentAdapter const&) = delete;

    // Sets workspace_path to the given folder (absent clears it) and started_at to now, then
    // starts the program in a terminal of the given size (24 x 80 without one) in the worktree,
    // else the workspace, else the home folder, else the temporary folder. The session emits
    // "agent-output" and, at its end, "agent-state-changed", and sends the agent's id on
    // exit_sender (when given); with a recorder, the program is written down while it runs. Errors
    // are the session's (PtySession::spawn); the new workspace_path and started_at stay either way.
    Result<void> spawn(std::optional<std::filesystem::path> workspace, std::string const& instruction, Host& host,
        std::shared_ptr<AgentExitChannel> exit_sender, std::optional<TerminalSize> size = std::nullopt,
        LaunchRecorder* recorder = nullptr);

    // The command line spawn would use now, for the tests and the logs.
    std::vector<std::string> spawn_arguments(std::string const& instruction) const { return build_arguments(instruction); }
    virtual std::string_view program() const = 0;

    void set_worktree_path(std::filesystem::path path) { m_worktree_path = std::move(path); }
    // The text, then one line feed only if the text was queued; the first failure is the result.
    Result<void> send_message(std::string_view text);
    Result<void> write(std::string_view bytes);
    Result<void> resize(uint16_t columns, uint16_t rows);
    AgentState state() const { return pty_state_of(m_pty.shared()); }
    std::string const& id() const { return m_id; }
    std::string const& name() const { return m_name; }
    void set_name(std::string name) { m_name = std::move(name); }
    std::optional<std::filesystem::path> const& workspace_path() const { return m_workspace_path; }
    std::optional<std::filesystem::path> const& worktree_path() const { return m_worktree_path; }
    AgentInfo info() const;
    std::optional<uint32_t> pid() const { return m_pty.pid(); }
    std::string_view type_name() const { return agent_type_name(agent_type()); }
    virtual AgentType agent_type() const = 0;
    // Turns resume on. Claude Code keeps the id (absent clears it); Codex discards it.
    virtual void set_resume(std::optional<std::string> session_id) = 0;
    virtual std::optional<std::string> session_id() const = 0;
    bool resume() const { return m_resume; }
    // Kills the program (up to about 2 s); never fails.
    Result<void> stop();

    std::optional<std::string> const& source_branch() const { return m_source_branch; }
    std::optional<std::string> const& worktree_branch() const { return m_worktree_branch; }
    GitStatus git_status() const { return m_git_status; }
    std::optional<std::string> const& commit_hash() const { return m_commit_hash; }
    std::optional<std::string> const& pr_url() const { return m_pr_url; }
    std::optional<std::string> const& pre_merge_hash() const { return m_pre_merge_hash; }
    std::optional<uint64_t> merge_timestamp() const { return m_merge_timestamp; }
    // The commit the last merge produced on the target branch, kept beside the pre-merge hash so
    // that the undo of that merge can tell whether the branch has moved since. Saved with the
    // session, not sent to the page.
    std::optional<std::string> const& merged_commit() const { return m_merged_commit; }
    // The user's uncommitted changes that the last merge put back, as "git stash create" recorded
    // them right after: the undo of that merge puts them aside around its reset.
    std::optional<std::string> const& restored_edits() const { return m_restored_edits; }
    void set_source_branch(std::optional<std::string> value) { m_source_branch = std::move(value); }
    void set_worktree_branch(std::optional<std::string> value) { m_worktree_branch = std::move(value); }
    void set_git_status(GitStatus value) { m_git_status = value; }
    void set_commit_hash(std::optional<std::string> value) { m_commit_hash = std::move(value); }
    void set_pr_url(std::optional<std::string> value) { m_pr_url = std::move(value); }
    void set_pre_merge_hash(std::optional<std::string> value) { m_pre_merge_hash = std::move(value); }
    void set_merge_timestamp(std::optional<uint64_t> value) { m_merge_timestamp = value; }
    void set_merged_commit(std::optional<std::string> value) { m_merged_commit = std::move(value); }
    void set_restored_edits(std::optional<std::string> value) { m_restored_edits = std::move(value); }

    // For callers that must not hold the agent list's lock while the terminal is slow.
    std::optional<PtyWriter> writer() const { return m_pty.writer(); }
    std::shared_ptr<PtySession> take_session() { return m_pty.take_session(); }
    PtyHandle& pty() { return m_pty; }
    PtyHandle const& pty() const { return m_pty; }

    Timestamp started_at() const { return m_started_at; }
    SessionIdentity snapshot_identity() const;

protected:
    AgentAdapter(std::string id, std::string name);
    // The arguments after the program name, from the adapter's current members.
    virtual std::vector<std::string> build_arguments(std::string const& instruction) const = 0;

    bool m_resume = false;

private:
    std::string m_id;
    std::string m_name;
    std::optional<std::filesystem::path> m_workspace_path;
    std::optional<std::filesystem::path> m_worktree_path;
    std::optional<std::string> m_source_branch;
    std::optional<std::string> m_worktree_branch;
    std::optional<std::string> m_commit_hash;
    std::optional<std::string> m_pr_url;
    std::optional<std::string> m_pre_merge_hash;
    std::optional<std::string> m_merged_commit;
    std::optional<std::string> m_restored_edits;
    PtyHandle m_pty;
    Timestamp m_started_at;
    GitStatus m_git_status = GitStatus::None;
    std::optional<uint64_t> m_merge_timestamp;
};

// A new adapter of the kind with a new version-4 UUID (or the given id), the name, started_at now
// and nothing started.
std::unique_ptr<AgentAdapter> create_agent(AgentType type, std::string name);
std::unique_ptr<AgentAdapter> create_agent_with_id(AgentType type, std::string id, std::string name);

}
