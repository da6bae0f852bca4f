#include "app/host.h"
#include "commands/commands.h"
#include "lifecycle/agent_spawn.h"

namespace vorn::commands {

namespace {

// Starts an agent in its own worktree (or scratch folder, or saved worktree when resuming) and
// answers its record.
Result<Json> spawn_agent(CommandContext& ctx, Args const& args)
{
    SpawnAgentRequest request;
    request.workspace = TRY(args.optional_text("workspace"));
    request.instruction = TRY(args.text("instruction"));
    request.name = TRY(args.text("name"));
    request.agent_type = TRY(args.optional_text("agentType"));
    request.resume = TRY(args.optional_bool("resume")).value_or(false);
    request.agent_id = TRY(args.optional_text("agentId"));
    request.web_search = TRY(args.optional_bool("webSearch")).value_or(false);
    request.session_id = TRY(args.optional_text("sessionId"));
    request.worktree_path = TRY(args.optional_text("worktreePath"));
    // The terminal's size, when the page knows it: both or neither; a zero means not known.
    auto cols = TRY(args.optional_u16("cols"));
    auto rows = TRY(args.optional_u16("rows"));
    if (cols && !rows)
        TRY(args.u16("rows"));
    if (rows && !cols)
        TRY(args.u16("cols"));
    if (cols && rows && *cols > 0 && *rows > 0)
        request.size = TerminalSize {*cols, *rows};
    auto info = TRY(vorn::spawn_agent(ctx.state, ctx.host, request));
    return agent_info_response(std::move(info));
}

}

extern constexpr CommandSpec spawn_agent_command {
    .name = "spawn_agent",
    .run_on = RunOn::Worker,
    .handler = &spawn_agent,
    .arguments = {"workspace", "instruction", "name", "agentType", "resume", "agentId", "webSearch", "sessionId", "worktreePath", "cols", "rows"},
};

}
