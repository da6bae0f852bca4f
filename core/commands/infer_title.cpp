/*
 * Checks a request to title an agent, then hands the work to the pool and answers null without
 * waiting for it.
 */
#include "agent/title_inference.h"
#include "base/ignore_error.h"
#include "base/worker_pool.h"
#include "commands/commands.h"
#include "git_ops/git_text.h"
#include "lifecycle/agent_registry.h"

namespace vorn::commands {

namespace {

// Starts the title task for a listed agent and answers at once; the title arrives as "agent-event"
// TitleInferred.
Result<Json> infer_title(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto message = TRY(args.text("message"));
    TRY(require_listed_agent(ctx.state, agent_id));
    // A message of only white space starts no task, yet the command still answers null.
    if (!trim_white_space(message).empty()) {
        // The strings move into the task because it can outlive this call; the host is only
        // referenced, so it must outlive the task.
        ignore_error(ctx.pool.submit([&host = ctx.host, agent_id = std::move(agent_id), message = std::move(message)] {
            run_title_inference(host, agent_id, message);
        }),
            "no thread to be had: the agent simply keeps its title");
    }
    return Json(nullptr);
}

}

extern constexpr CommandSpec infer_title_command {
    .name = "infer_title",
    .run_on = RunOn::Worker,
    .handler = &infer_title,
    .arguments = {"agentId", "message"},
};

}
