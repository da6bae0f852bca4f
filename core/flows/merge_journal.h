#pragma once
// The record of one merge in merge-stashes.json, kept as the merge goes: written before anything
// in the workspace changes, given the stash entry's commit id before the entry is listed, and at
// the end kept (the changes put aside wait for a merge stopped on conflicts to end) or dropped. A
// program that ends anywhere in between leaves the record, and its next start brings the changes
// home or says where they are. While it lives the merge counts as running, which the end of the
// program waits for.

#include "app/app_state.h"
#include "git_ops/merge_flow.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vorn {

class MergeJournalRecord {
public:
    MergeJournalRecord(AppState& state, std::filesystem::path const& workspace, std::string agent_id);
    // Drops the record unless keep() was called.
    ~MergeJournalRecord();
    MergeJournalRecord(MergeJournalRecord const&) = delete;
    MergeJournalRecord& operator=(MergeJournalRecord const&) = delete;

    // The journal the merge flow writes through (MergeRequest::journal). A record that cannot be
    // written fails the merge with "The merge could not be recorded: " and the reason.
    MergeJournal journal();

    // Keeps the record with the entry that waits for the merge to end (or none) and the agent
    // whose conflicted merge it is (or none).
    void keep(std::optional<std::string> const& stash_id, std::string const& agent_id, std::optional<std::string> const& pre_merge_commit);

private:
    AppState& m_state;
    MergeStashRecords::Running m_running;
    std::string m_workspace;
    std::string m_agent_id;
    std::optional<MergeStashRecord> m_written;
    bool m_kept = false;
};

}
