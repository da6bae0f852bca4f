#include "agent/generated_texts.h"
#include "commands/commands.h"

namespace vorn::commands {

namespace {

// The agent types whose program can be started, probed on every call.
Result<Json> get_available_agent_types(CommandContext&, Args const&)
{
    auto types = Json::array();
    if (is_agent_cli_available("claude"))
        types.push_back("ClaudeCode");
    if (is_agent_cli_available("codex"))
        types.push_back("Codex");
    return types;
}

}

extern constexpr CommandSpec get_available_agent_types_command {
    .name = "get_available_agent_types",
    .run_on = RunOn::Worker,
    .handler = &get_available_agent_types,
    .arguments = {},
};

}
