#include "commands/commands.h"
#include "lifecycle/agent_registry.h"

namespace vorn::commands {

namespace {

// The page's keystrokes, pastes and escape sequences, passed on as their UTF-8 bytes. Calls for
// one agent run in call order (the table's ordered_by).
Result<Json> write_pty(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto data = TRY(args.terminal_input("data"));
    auto writer = TRY(agent_writer(ctx.state, agent_id));
    TRY(writer.write(data));
    return Json(nullptr);
}

}

extern constexpr CommandSpec write_pty_command {
    .name = "write_pty",
    .run_on = RunOn::Worker,
    .handler = &write_pty,
    .arguments = {"agentId", "data"},
    .ordered_by = "agentId",
};

}
