/*
 * Supplies the default merge message and writes a finished merge's outcome onto an agent, stamped
 * with the current second.
 */
#include "flows/merge_records.h"

#include "agent/agent_adapter.h"

#include <chrono>

namespace vorn {

std::string default_merge_message(std::string const& name, std::string const& source_branch)
{
    return "Merge " + name + " into " + source_branch;
}

uint64_t unix_seconds_now()
{
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Tested before the cast, since -1 as uint64_t would become 18446744073709551615.
    return seconds < 0 ? 0 : static_cast<uint64_t>(seconds);
}

void record_merge_on(AgentAdapter& agent, MergeOutcome const& outcome)
{
    agent.set_git_status(GitStatus::Merged);
    agent.set_pre_merge_hash(outcome.pre_merge_hash);
    // An unset merged_commit is passed on here as well, while set_commit_hash below is then
    // skipped.
    agent.set_merged_commit(outcome.merged_commit);
    agent.set_restored_edits(outcome.restored_edits);
    // The agent's work now lives in the merge commit: the page names it, also after a restart.
    if (outcome.merged_commit)
        agent.set_commit_hash(outcome.merged_commit);
    agent.set_merge_timestamp(unix_seconds_now());
}

}
