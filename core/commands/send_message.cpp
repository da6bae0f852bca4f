#include "commands/commands.h"
#include "lifecycle/agent_registry.h"

namespace vorn::commands {

namespace {

// Types the text and a line feed into the agent's terminal. The writer is copied out under the
// agent list's lock and used after, so a program that stops reading never holds the list.
Result<Json> send_message(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto message = TRY(args.text("message"));
    auto writer = TRY(agent_writer(ctx.state, agent_id));
    TRY(writer.send_message(message));
    return Json(nullptr);
}

}

extern constexpr CommandSpec send_message_command {
    .name = "send_message",
    .run_on = RunOn::Worker,
    .handler = &send_message,
    .arguments = {"agentId", "message"},
};

}
