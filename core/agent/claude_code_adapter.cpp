#include "agent/claude_code_adapter.h"

#include "agent/agent_arguments.h"
#include "base/uuid.h"
#include "platform/process.h"

namespace vorn {

std::vector<std::string> claude_base_args()
{
    return {"--permission-mode", "acceptEdits", "--allowedTools", "Bash", "Skill", "WebFetch", "WebSearch"};
}

std::string worktree_system_prompt(std::filesystem::path const& worktree)
{
    return "IMPORTANT: You are running inside a Vorn git worktree. Your working directory is: "
        + decode_utf8_lossy(worktree.native())
        + ". Only edit, create, or delete files within this directory. Do NOT use cd to navigate to parent "
          "directories or other worktrees. Do NOT edit files outside this directory. Use relative paths instead of "
          "absolute paths when possible.";
}

ClaudeCodeAdapter::ClaudeCodeAdapter(std::string name)
    : AgentAdapter(new_uuid_v4(), std::move(name)) {}

ClaudeCodeAdapter::ClaudeCodeAdapter(std::string id, std::string name)
    : AgentAdapter(std::move(id), std::move(name)) {}

void ClaudeCodeAdapter::set_resume(std::optional<std::string> session_id)
{
    m_resume = true;
    m_session_id = std::move(session_id);
}

std::vector<std::string> ClaudeCodeAdapter::build_arguments(std::string const& instruction) const
{
    auto arguments = claude_base_args();
    if (m_resume) {
        // A resumed conversation already has its instruction and its system prompt.
        if (m_session_id) {
            arguments.push_back("--resume");
            arguments.push_back(*m_session_id);
        } else {
            arguments.push_back("--continue");
        }
        return arguments;
    }
    // An instruction that begins with "-" comes last, after "--", so it cannot be read as an option.
    bool separated = prompt_needs_separator(instruction);
    if (!instruction.empty()) {
        arguments.push_back("-p");
        if (!separated)
            arguments.push_back(instruction);
        arguments.push_back("--verbose");
    }
    if (worktree_path()) {
        arguments.push_back("--append-system-prompt");
        arguments.push_back(worktree_system_prompt(*worktree_path()));
    }
    if (separated) {
        arguments.push_back("--");
        arguments.push_back(instruction);
    }
    return arguments;
}

}
