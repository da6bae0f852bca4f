#include "lifecycle/conflict_agents.h"

#include "agent/agent_adapter.h"
#include "git_ops/commit_files.h"
#include "git_ops/git_runner.h"
#include "git_ops/merge_abort.h"
#include "lifecycle/agent_runtime.h"

namespace vorn {

namespace {

constexpr std::string_view merge_agent_prefix = "Merge Agent";

// The conflicted paths of a folder where a merge stopped. A folder that is no repository, or one
// with neither unmerged files nor a merge in progress, has nothing for a resolver to do there
// but edit and commit the user's checkout: it is refused.
Result<std::vector<std::string>> conflicts_to_resolve(std::filesystem::path const& folder)
{
    auto paths = parse_conflicted_paths(TRY(run_git(folder, {"status", "--porcelain"})));
    if (paths.empty() && !merge_head_exists(folder))
        return AppError::message("No merge conflicts to resolve in " + shown_path(folder.string()));
    return paths;
}

}

std::string pull_conflict_instruction(std::vector<std::string> const& conflicted_paths)
{
    std::string joined;
    for (auto const& path : conflicted_paths) {
        if (!joined.empty())
            joined += ", ";
        joined += path;
    }
    return "Resolve the following merge conflicts from a git pull. The files with conflict markers are: " + joined
        + ". Resolve all <<<<<<< markers, keeping the intent of both sides. After resolving, stage the files with git "
          "add and complete the merge with git commit. Do NOT add new features or refactor \u2014 only resolve "
          "conflicts.";
}

std::string merge_agent_instruction(std::string_view branch, std::string_view target)
{
    return "This workspace has an in-progress merge from branch '" + std::string(branch) + "' into '"
        + std::string(target)
        + "'. Please complete the merge by resolving any conflicts and ensuring all changes are properly merged. "
          "When everything is resolved, stage the changes and commit to complete the merge. If you encounter any "
          "non-obvious conflicts where the intent is unclear, ask the user what they'd prefer before deciding.";
}

size_t count_merge_agents(AgentList const& list)
{
    size_t count = 0;
    for (auto const& agent : list)
        if (agent->name().starts_with(merge_agent_prefix))
            ++count;
    return count;
}

std::string merge_agent_name(size_t count)
{
    if (count == 0)
        return std::string(merge_agent_prefix);
    return std::string(merge_agent_prefix) + " " + std::to_string(count + 1);
}

Result<AgentInfo> start_pull_conflict_resolver(AgentRuntime& state, Host& host, std::filesystem::path const& workspace)
{
    auto instruction = pull_conflict_instruction(TRY(conflicts_to_resolve(workspace)));
    auto type = is_cli_available("claude") ? AgentType::ClaudeCode : AgentType::Codex;

    std::shared_ptr<AgentAdapter> agent = create_agent(type, "Pull Conflict Resolver");
    TRY(agent->spawn(workspace, instruction, host, state.exit_channel, std::nullopt, state.launch_recorder));
    auto info = agent->info();
    list_spawned_agent(state, host, std::move(agent), info);
    return info;
}

Result<AgentInfo> start_merge_agent(AgentRuntime& state, Host& host, MergeAgentRequest const& request)
{
    TRY(conflicts_to_resolve(request.workspace));
    size_t count = count_merge_agents(*state.agent_list.lock());
    std::shared_ptr<AgentAdapter> agent = create_agent(request.type, merge_agent_name(count));
    agent->set_worktree_path(request.workspace);
    TRY(agent->spawn(std::nullopt, "", host, state.exit_channel, std::nullopt, state.launch_recorder));
    auto info = agent->info();
    // Copied before listing: the instruction is typed after the list's lock is let go, so a
    // program that is slow to read its input holds up nobody else.
    auto writer = agent->writer();
    list_spawned_agent(state, host, std::move(agent), info);
    // An agent that never got its instruction would sit idle while the dialog says it resolves
    // the merge: the command fails, and the agent stays listed for the user to instruct.
    if (!writer)
        return AppError::message("The merge instruction could not be sent to " + info.name + ": its terminal is gone");
    if (auto sent = writer->send_message(merge_agent_instruction(request.branch, request.target)); !sent)
        return AppError::message("The merge instruction could not be sent to " + info.name + ": " + sent.error().shown());
    return info;
}

}
