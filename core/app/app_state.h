#pragma once
// The one shared application state. Each member has its own lock; take what you need, release
// it, then do slow work. Never hold two of these locks at once.

#include "app/process_entry.h"
#include "base/bounded_channel.h"
#include "base/locked.h"
#include "git_ops/merge_stash_records.h"
#include "git_ops/repo_locks.h"
#include "lifecycle/chain_link.h"
#include "run/run_records.h"
#include "session/session_manager.h"
#include "updater/updater.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorn {

class AgentAdapter;

struct AgentExitNotice {
    std::string agent_id;
    bool success = false;
};

using AgentExitChannel = BoundedChannel<AgentExitNotice>;
constexpr size_t agent_exit_channel_capacity = 32;

struct AppState {
    explicit AppState(SessionManager session)
        : session_manager(std::move(session))
        , exit_channel(std::make_shared<AgentExitChannel>(agent_exit_channel_capacity))
    {
    }

    // Every running or resumed agent, in the order they were added.
    Locked<std::vector<std::shared_ptr<AgentAdapter>>> agent_list;
    // Shell and run id to its terminal session.
    Locked<std::unordered_map<std::string, std::shared_ptr<ProcessEntry>>> process_table;
    // Predecessor agent id to its chain links.
    Locked<std::unordered_map<std::string, std::vector<ChainLink>>> chain_map;
    SessionManager session_manager;
    // Agent sessions send one notice here when their program ends; the spawn-request task reads.
    std::shared_ptr<AgentExitChannel> exit_channel;
    RepoLocks repo_locks;
    // The merges stopped on conflicts that have not ended, with the stash entries holding the
    // user's changes they put aside; on disk, so they come home after a crash too.
    MergeStashRecords merge_stashes {session_manager.data_dir() / "merge-stashes.json"};
    // The update the page checks for, downloads and installs.
    Updater updater;
    // The process groups of the live runs, written down so that the next start can end what a
    // crash of this one left running.
    RunRecords run_records {session_manager.data_dir() / "runs.json"};
};

}
