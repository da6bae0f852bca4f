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

// The same on the page's thread, when the agent list is free and the terminal's input queue has
// room; anything else (an error included) takes the way above.
std::optional<Result<Json>> write_pty_now(CommandContext& ctx, Args const& args)
{
    auto agent_id = args.text("agentId");
    auto data = args.terminal_input("data");
    if (!agent_id || !data)
        return std::nullopt;
    auto writer = agent_writer_if_free(ctx.state, *agent_id);
    if (!writer || !writer->try_write(*data))
        return std::nullopt;
    return Result<Json>(Json(nullptr));
}

}

extern constexpr CommandSpec write_pty_command {
    .name = "write_pty",
    .run_on = RunOn::Worker,
    .handler = &write_pty,
    .arguments = {"agentId", "data"},
    .ordered_by = "agentId",
    .quick = &write_pty_now,
};

}
