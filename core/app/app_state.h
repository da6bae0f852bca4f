#pragma once
// The one shared application state, seen only by app/ and commands/: the subsystems take the
// members they need. Each member has its own lock; take what you need, release it, then do slow
// work (see docs/architecture.md for the one order in which two may be held).

#include "git_ops/merge_stash_records.h"
#include "git_ops/repo_locks.h"
#include "lifecycle/agent_runtime.h"
#include "run/run_records.h"
#include "session/preferences_store.h"
#include "session/session_manager.h"
#include "updater/updater.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorn {

// The process groups of the live runs, agents and shells, written down so that the next start can
// end what a crash of this one left running. A base of AppState ahead of the agent runtime: the
// sessions it records end (and are taken off the record) before it goes.
struct LaunchRecords {
    explicit LaunchRecords(std::filesystem::path file)
        : run_records(std::move(file)) {}
    RunRecords run_records;
};

// The agent list, process table, chain map, exit channel and repository locks are the agent
// runtime's (AgentRuntime), which the lifecycle's functions take.
struct AppState : LaunchRecords, AgentRuntime {
    explicit AppState(SessionManager session)
        : LaunchRecords(session.data_dir() / "runs.json")
        , session_manager(std::move(session))
    {
        launch_recorder = &run_records;
    }

    SessionManager session_manager;
    // The page's preferences and layouts files.
    PageFiles page_files;
    // The merges stopped on conflicts that have not ended, with the stash entries holding the
    // user's changes they put aside; on disk, so they come home after a crash too.
    MergeStashRecords merge_stashes {session_manager.data_dir() / "merge-stashes.json"};
    // The update the page checks for, downloads and installs.
    Updater updater;
};

}
