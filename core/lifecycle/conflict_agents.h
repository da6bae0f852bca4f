#pragma once
// Agents that resolve the conflicts of a pull or of a merge. They work right in the user's own
// checkout, where the merge is in progress: no worktree and no branch are made for them, and
// nothing they work in is ever deleted (remove_agent_files leaves a main working tree alone).
// Once started they are ordinary agents of the list; nothing follows the merge afterwards.

#include "agent/agent_info.h"
#include "base/result.h"
#include "lifecycle/agent_registry.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct AgentRuntime;
class Host;

// The instruction of a pull's resolver: the conflicted paths joined with ", ".
std::string pull_conflict_instruction(std::vector<std::string> const& conflicted_paths);
// The instruction typed into a merge agent: the agent's branch and the branch it merges into.
std::string merge_agent_instruction(std::string_view branch, std::string_view target);

// Agents whose name begins with "Merge Agent" (byte for byte), anywhere in the list.
size_t count_merge_agents(AgentList const& list);
// "Merge Agent" for a count of 0, else "Merge Agent {count + 1}".
std::string merge_agent_name(size_t count);

// Both resolvers start only where a merge stopped: a repository with unmerged files or a merge in
// progress. Elsewhere they are refused with git's failure or "No merge conflicts to resolve in
// {folder}", and nothing starts.

// A "Pull Conflict Resolver" in workspace, given the paths that "git status --porcelain" shows
// unmerged in its start instruction; a claude agent when claude starts, else codex. Listed under
// the workspace. Fails otherwise only when the program cannot start.
Result<AgentInfo> start_pull_conflict_resolver(AgentRuntime& state, Host& host, std::filesystem::path const& workspace);

struct MergeAgentRequest {
    AgentType type = AgentType::ClaudeCode;
    std::filesystem::path workspace; // where the merge stopped
    std::string branch;              // the conflicted agent's branch
    std::string target;              // the branch it was merged into
};

// A "Merge Agent" working in the workspace folder as its worktree (so it has no workspace and is
// listed among the free agents), started without an instruction; the merge instruction is typed
// into it once it is listed. Fails when the program cannot start, or when the instruction cannot be
// written to its terminal (the agent then stays listed).
Result<AgentInfo> start_merge_agent(AgentRuntime& state, Host& host, MergeAgentRequest const& request);

}
