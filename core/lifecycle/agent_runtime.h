#pragma once
// The agent runtime's part of the application state: the agents, the shells and runs, the chains
// and the exit channel. The lifecycle's functions take this, never the whole application state.
// Each member has its own lock; take what you need, release it, then do slow work (see
// docs/architecture.md for the one order in which two may be held).

#include "agent/agent_exit.h"
#include "agent/agent_list.h"
#include "base/locked.h"
#include "lifecycle/chain_map.h"
#include "terminal/process_entry.h"

#include <memory>

namespace vorn {

struct AgentRuntime {
    // Every running or resumed agent, in the order they were added.
    LockedAgentList agent_list;
    // Shell and run id to its terminal session.
    ProcessTable process_table;
    // Predecessor agent id to its chain links.
    Locked<ChainMap> chain_map;
    // Agent sessions send one notice here when their program ends; the spawn-request task reads.
    std::shared_ptr<AgentExitChannel> exit_channel = std::make_shared<AgentExitChannel>(agent_exit_channel_capacity);
};

}
