#pragma once
// An agent record without a program, for tests and benchmarks that only need its id, paths,
// branch and git state. spawn() may be used to set the workspace path; the program it would start
// does not exist.

#include "agent/agent_adapter.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::test {

class ProgramlessAgent final : public AgentAdapter {
public:
    explicit ProgramlessAgent(std::string id, std::string name = "Test")
        : AgentAdapter(std::move(id), std::move(name)) {}
    std::string_view program() const override { return "vorn-no-such-agent-program"; }
    AgentType agent_type() const override { return AgentType::ClaudeCode; }
    void set_resume(std::optional<std::string>) override {}
    std::optional<std::string> session_id() const override { return std::nullopt; }

private:
    std::vector<std::string> build_arguments(std::string const&) const override { return {}; }
};

}
