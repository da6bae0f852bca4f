/*
 * Starts an agent's program in its terminal and reports on it afterwards. The factories pick the
 * concrete adapter, whose program() and build_arguments() spawn() uses to fill one PtySpawnRequest
 * for m_pty; later writes, resizes and stops go through that same handle. snapshot_identity()
 * feeds both the session and info(), so both start from the same id, name, type, folders and start
 * time. The git members live on the adapter alone, and info() adds them to what the terminal
 * reports.
 */
#include "agent/agent_adapter.h"

#include "agent/claude_code_adapter.h"
#include "agent/codex_adapter.h"
#include "agent/skill_detector.h"
#include "base/uuid.h"
#include "platform/known_folders.h"

namespace vorn {

AgentAdapter::AgentAdapter(std::string id, std::string name)
    : m_id(std::move(id))
    , m_name(std::move(name))
    , m_started_at(now_utc())
{
}

Result<void> AgentAdapter::spawn(std::optional<std::filesystem::path> workspace, std::string const& instruction,
    Host& host, std::shared_ptr<AgentExitChannel> exit_sender, std::optional<TerminalSize> size, LaunchRecorder* recorder)
{
    // Both members are set before snapshot_identity() and build_arguments() read them, so the
    // session carries this run's folder and start time, not those of an earlier one.
    m_workspace_path = std::move(workspace);
    m_started_at = now_utc();

    std::filesystem::path cwd;
    // With worktree /w and workspace /r the program runs in /w, while the skill search below is
    // still given /r.
    if (m_worktree_path)
        cwd = *m_worktree_path;
    else if (m_workspace_path)
        cwd = *m_workspace_path;
    else if (auto home = home_dir())
        cwd = *home;
    else
        cwd = temp_dir();

    PtySpawnRequest request;
    // The identity goes in first because the wrapper below moves out request.end_record and builds
    // on it.
    identify_session(request, snapshot_identity());
    // The session's thread knows nothing of the git state that commands keep on the adapter, so
    // the record of the program's end leaves those members out rather than send them empty: the
    // page keeps what it has for them (a pull request's address, a merge).
    request.end_record = [whole = std::move(request.end_record)](PtySharedState const& shared) -> std::optional<Json> {
        auto record = whole(shared);
        // An absent record passes through as it is, and erasing a key the record lacks does
        // nothing.
        if (record)
            for (char const* key : {"source_branch", "worktree_branch", "git_status", "commit_hash", "pr_url",
                     "pre_merge_hash", "merge_timestamp"})
                record->erase(key);
        return record;
    };
    request.program = std::string(program());
    request.arguments = build_arguments(instruction);
    request.cwd = std::move(cwd);
    request.output_event = "agent-output";
    request.state_event = "agent-state-changed";
    // The notice holds its own copy of the id, so it does not reach back into the adapter when the
    // program ends.
    request.exit_notice = exit_notice_to(std::move(exit_sender), m_id);
    request.analyzer = std::make_unique<SkillDetector>(discover_skills(agent_type(), m_workspace_path));
    request.trust_answer = TrustAnswer::Answer;
    request.recorder = recorder;
    // Without a size the request keeps its own default columns and rows.
    if (size) {
        request.columns = size->columns;
        request.rows = size->rows;
    }
    return m_pty.spawn(host, std::move(request));
}

Result<void> AgentAdapter::send_message(std::string_view text)
{
    TRY(m_pty.write(text));
    return m_pty.write("\n");
}

Result<void> AgentAdapter::write(std::string_view bytes) { return m_pty.write(bytes); }

Result<void> AgentAdapter::resize(uint16_t columns, uint16_t rows) { return m_pty.resize(columns, rows); }

Result<void> AgentAdapter::stop()
{
    // This succeeds even when nothing was started; the state then reads Idle instead of Init.
    m_pty.kill();
    return {};
}

SessionIdentity AgentAdapter::snapshot_identity() const
{
    return SessionIdentity {m_id, m_name, agent_type(), m_workspace_path, m_worktree_path, m_started_at};
}

AgentInfo AgentAdapter::info() const
{
    auto snapshot = snapshot_of(m_pty.shared());
    AgentInfo record = session_exit_info(snapshot_identity(), pty_state_of(snapshot));
    // The session knows only the identity and the terminal's state, so the git members are copied
    // in here.
    record.source_branch = m_source_branch;
    record.worktree_branch = m_worktree_branch;
    record.commit_hash = m_commit_hash;
    record.pr_url = m_pr_url;
    record.pre_merge_hash = m_pre_merge_hash;
    record.git_status = m_git_status;
    record.merge_timestamp = m_merge_timestamp;
    record.merged_commit = m_merged_commit;
    record.restored_edits = m_restored_edits;
    return record;
}

std::unique_ptr<AgentAdapter> create_agent(AgentType type, std::string name)
{
    return create_agent_with_id(type, new_uuid_v4(), std::move(name));
}

std::unique_ptr<AgentAdapter> create_agent_with_id(AgentType type, std::string id, std::string name)
{
    // Every type other than Codex gets the Claude Code adapter.
    if (type == AgentType::Codex)
        return std::make_unique<CodexAdapter>(std::move(id), std::move(name));
    return std::make_unique<ClaudeCodeAdapter>(std::move(id), std::move(name));
}

}
