#pragma once
// What the merge commands share: the default merge message, the time stamp of a merge and the
// recording of a successful merge on the agent.

#include "app/app_state.h"
#include "git_ops/merge_flow.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vorn {

class AgentAdapter;

// "Merge {name} into {source branch}".
std::string default_merge_message(std::string const& name, std::string const& source_branch);

// Whole seconds since the Unix epoch; 0 for a clock before it.
uint64_t unix_seconds_now();

// Merged, with the target's commit before the merge (when read), the merged commit and now.
void record_merge_on(AgentAdapter& agent, MergeOutcome const& outcome);

}
