#pragma once
// The adapter for Codex, the codex program, run interactively. It takes the instruction as a
// plain argument, has a web-search switch, gets no system prompt and is never told which
// conversation to resume.

#include "agent/agent_adapter.h"

namespace vorn {

// "--full-auto", "--no-alt-screen", "--search" when web search is on, then the instruction when
// it is not empty.
std::vector<std::string> codex_base_args(std::string const& instruction, bool web_search);

class CodexAdapter final : public AgentAdapter {
public:
    explicit CodexAdapter(std::string name);
    CodexAdapter(std::string id, std::string name);

    std::string_view program() const override { return "codex"; }
    AgentType agent_type() const override { return AgentType::Codex; }
    void set_resume(std::optional<std::string>) override { m_resume = true; }
    std::optional<std::string> session_id() const override { return std::nullopt; }

    bool web_search() const { return m_web_search; }
    void set_web_search(bool on) { m_web_search = on; }

private:
    std::vector<std::string> build_arguments(std::string const& instruction) const override;

    bool m_web_search = false;
};

}
