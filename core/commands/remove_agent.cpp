#include "app/app_state.h"
#include "commands/commands.h"
#include "lifecycle/agent_files.h"
#include "lifecycle/agent_stop.h"

namespace vorn::commands {

namespace {

// As stop_agent, then deletes what the agent worked in (only Vorn's own folders). What could not be
// deleted is reported, after the agent is out of the list all the same. Answers null, or the
// branch that now holds commits only the worktree's detached HEAD held.
Result<Json> remove_agent(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    stop_agent_runs(ctx.state, agent_id);
    auto stopped = stop_agent_session(ctx.state, ctx.host, agent_id);
    // A saved agent whose resume failed is not listed: removing it drops it from the session and
    // deletes what it worked in, as for a listed one.
    auto failed = ctx.state.session_manager.forget_failed_resume(agent_id);
    if (!stopped && !failed)
        return stopped.error();
    auto removed = TRY(remove_agent_files(ctx.state.repo_locks, stopped ? *stopped : stopped_agent_of(failed->saved.info)));
    // Commits only the worktree's detached HEAD held live on in a branch of their own: the user
    // is told its name.
    if (removed.kept_branch)
        return Json {{"kept_branch", *removed.kept_branch}};
    return Json(nullptr);
}

}

extern constexpr CommandSpec remove_agent_command {
    .name = "remove_agent",
    .run_on = RunOn::Worker,
    .handler = &remove_agent,
    .arguments = {"agentId"},
    .releases_memory = true,
};

}
