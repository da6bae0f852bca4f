#include "app/app_state.h"
#include "base/log.h"
#include "commands/commands.h"
#include "lifecycle/agent_registry.h"
#include "worktree/orphan_cleanup.h"

#include <system_error>

namespace vorn::commands {

namespace {

// The working sets copied from the agent list, and the agents the session file holds (also those
// whose resume failed): nothing of either is held while git runs.
OrphanGuards guards_from(AppState& state, std::vector<std::string> const& active_ids)
{
    std::vector<std::string> listed_ids;
    std::vector<std::filesystem::path> listed_paths;
    {
        auto list = state.agent_list.lock();
        for (auto const& agent : *list) {
            listed_ids.push_back(agent->id());
            if (agent->worktree_path())
                listed_paths.push_back(*agent->worktree_path());
        }
    }
    std::vector<std::string> saved_branches;
    for (auto const& saved : state.session_manager.saved_agents()) {
        listed_ids.push_back(saved.id);
        if (saved.worktree_path)
            listed_paths.push_back(*saved.worktree_path);
        if (saved.worktree_branch)
            saved_branches.push_back(*saved.worktree_branch);
    }
    std::error_code error;
    auto working_folder = std::filesystem::current_path(error);
    auto guards = make_orphan_guards(listed_ids, listed_paths, active_ids,
        error ? std::nullopt : std::optional<std::filesystem::path>(working_folder));
    guards.protected_branches = std::move(saved_branches);
    return guards;
}

}

namespace {

// Removes Vorn's worktrees and branches that no agent uses and that hold no work of their own;
// answers how many worktree removals it attempted.
Result<Json> cleanup_orphan_worktrees(CommandContext& ctx, Args const& args)
{
    auto workspaces = TRY(args.text_list("workspacePaths"));
    auto active_ids = TRY(args.text_list("activeAgentIds"));
    // A session file that cannot be read may name any of these worktrees: nothing goes until it
    // has been set aside (the next save) and the agents it named are known again.
    if (!ctx.state.session_manager.file_readable()) {
        log_info("vorn_lib::commands", "Orphan cleanup skipped: the session file cannot be read");
        return Json(0);
    }
    OrphanCleanupRequest request;
    request.workspaces.assign(workspaces.begin(), workspaces.end());
    request.current_guards = [&state = ctx.state, active_ids] { return guards_from(state, active_ids); };
    request.protected_branches = [&state = ctx.state] {
        std::vector<std::string> branches;
        {
            auto list = state.agent_list.lock();
            for (auto const& agent : *list) {
                if (agent->worktree_branch())
                    branches.push_back(*agent->worktree_branch());
            }
        }
        for (auto const& saved : state.session_manager.saved_agents())
            if (saved.worktree_branch)
                branches.push_back(*saved.worktree_branch);
        return branches;
    };
    return Json(cleanup_orphans(request));
}

}

extern constexpr CommandSpec cleanup_orphan_worktrees_command {
    .name = "cleanup_orphan_worktrees",
    .run_on = RunOn::Worker,
    .handler = &cleanup_orphan_worktrees,
    .arguments = {"workspacePaths", "activeAgentIds"},
};

}
