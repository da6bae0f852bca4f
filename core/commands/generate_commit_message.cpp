#include "agent/generated_texts.h"
#include "base/worker_pool.h"
#include "commands/commands.h"
#include "flows/agent_git_frame.h"

namespace vorn::commands {

namespace {

// Starts the writing of a commit message for the agent's uncommitted work (or the given files) and
// answers at once; the text arrives as "agent-event" CommitMessageGenerated or CommitMessageFailed.
Result<Json> generate_commit_message(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto files = TRY(args.optional_text_list("files"));
    auto agent = TRY(snapshot_git_agent(ctx.state, agent_id, RequiredFolder::Workspace));
    TRY(ctx.pool.submit([&host = ctx.host, request = commit_message_request(agent_id, *agent.worktree_path, agent.type_name, std::move(files))] { generate_with_agent(host, request); }));
    return Json(nullptr);
}

}

extern constexpr CommandSpec generate_commit_message_command {
    .name = "generate_commit_message",
    .run_on = RunOn::Worker,
    .handler = &generate_commit_message,
    .arguments = {"agentId", "files"},
};

}
