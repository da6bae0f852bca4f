#pragma once
// The start shared by the commands that write a text about everything on an agent's branch (a
// squash-merge message, a pull-request description): find the agent, check its source branch,
// queue the generation and answer at once.

#include "agent/generated_texts.h"
#include "app/command.h"

namespace vorn {

using BranchTextRequest = GenerationRequest (*)(std::string agent_id, std::filesystem::path worktree,
    std::string agent_type_name, std::optional<std::string> const& source_branch);

Result<Json> start_branch_text_generation(CommandContext& ctx, Args const& args, BranchTextRequest make_request);

}
