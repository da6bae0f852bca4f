#pragma once
// What the agent diff commands need of the agents, read under the agent list's lock and copied
// out, so that no git process runs while the list is held.

#include "app/app_state.h"
#include "base/result.h"
#include "git_ops/agent_diffs.h"

#include <string>
#include <vector>

namespace vorn {

// The first agent whose id equals agent_id exactly; "Agent {} not found" otherwise.
Result<AgentDiffTarget> find_agent_diff_target(AppState& state, std::string const& agent_id);

// Every agent not merged that has a folder, in list order.
std::vector<AgentDiffTarget> active_agent_diff_targets(AppState& state);

}
