#include "agent/codex_adapter.h"

#include "agent/agent_arguments.h"
#include "base/uuid.h"

namespace vorn {

std::vector<std::string> codex_base_args(std::string const& instruction, bool web_search)
{
    std::vector<std::string> arguments {"--full-auto", "--no-alt-screen"};
    if (web_search)
        arguments.push_back("--search");
    // An instruction that begins with "-" follows "--", so it cannot be read as an option.
    if (prompt_needs_separator(instruction))
        arguments.push_back("--");
    if (!instruction.empty())
        arguments.push_back(instruction);
    return arguments;
}

CodexAdapter::CodexAdapter(std::string name)
    : AgentAdapter(new_uuid_v4(), std::move(name)) {}

CodexAdapter::CodexAdapter(std::string id, std::string name)
    : AgentAdapter(std::move(id), std::move(name)) {}

std::vector<std::string> CodexAdapter::build_arguments(std::string const& instruction) const
{
    // A resumed Codex agent starts afresh, without its instruction.
    return codex_base_args(m_resume ? std::string() : instruction, m_web_search);
}

}
