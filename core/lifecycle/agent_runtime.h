#pragma once
// The agent runtime's part of the application state: the agents, the shells and runs, the chains,
// the exit channel, the repositories' locks, and what spawns and stops share (the ids being
// stopped, the starter names, the shell chooser). The lifecycle's functions take this, never the
// whole application state.
// Each member has its own lock; take what you need, release it, then do slow work (see
// docs/architecture.md for the one order in which two may be held).

#include "agent/agent_exit.h"
#include "agent/agent_list.h"
#include "base/locked.h"
#include "git_ops/repo_locks.h"
#include "lifecycle/chain_map.h"
#include "lifecycle/shell_session.h"
#include "terminal/launch_recorder.h"
#include "terminal/process_entry.h"
#include "worktree/starter_names.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace vorn {

// Ids whose agent a stop has taken off the list and whose end it has not announced yet
// (StoppingAgent, agent_registry.h).
struct StoppingIds {
    std::mutex mutex;
    std::condition_variable changed;
    std::multiset<std::string> ids;
};

struct AgentRuntime {
    // Every running or resumed agent, in the order they were added.
    LockedAgentList agent_list;
    // Shell and run id to its terminal session.
    ProcessTable process_table;
    // Predecessor agent id to its chain links.
    Locked<ChainMap> chain_map;
    // Agent sessions send one notice here when their program ends; the spawn-request task reads.
    std::shared_ptr<AgentExitChannel> exit_channel = std::make_shared<AgentExitChannel>(agent_exit_channel_capacity);
    // Per repository: the read-write lock of git work and the worktree lock (see repo_locks.h for
    // their order).
    RepoLocks repo_locks;
    StoppingIds stopping_ids;
    // The names new worktrees take (the first-use order, once per process).
    StarterNames starter_names;
    // The program new shells run (probed once per process).
    ShellChooser shell_chooser;
    // Writes down the agents' and shells' programs while they run, so that a later start can end
    // what a crash of this one left running; none in tests that need no record. Set by the owner,
    // which keeps it alive for as long as any session runs.
    LaunchRecorder* launch_recorder = nullptr;
};

}
