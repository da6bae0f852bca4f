#pragma once
// The adapter for Claude Code, the claude program, run interactively.

#include "agent/agent_adapter.h"

namespace vorn {

// The arguments every claude command line starts with.
std::vector<std::string> claude_base_args();
// The instruction that keeps the agent inside its worktree, filled with the worktree path.
std::string worktree_system_prompt(std::filesystem::path const& worktree);

class ClaudeCodeAdapter final : public AgentAdapter {
public:
    explicit ClaudeCodeAdapter(std::string name);
    ClaudeCodeAdapter(std::string id, std::string name);

    std::string_view program() const override { return "claude"; }
    AgentType agent_type() const override { return AgentType::ClaudeCode; }
    void set_resume(std::optional<std::string> session_id) override;
    std::optional<std::string> session_id() const override { return m_session_id; }

private:
    std::vector<std::string> build_arguments(std::string const& instruction) const override;

    std::optional<std::string> m_session_id;
};

}
