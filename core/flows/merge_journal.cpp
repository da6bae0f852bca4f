/*
 * Follows one merge's record through m_written, a copy of what was last stored. The first
 * successful write adds a record and later ones replace that copy, so the merge does not pile up
 * records. The destructor removes by the same copy.
 */
#include "flows/merge_journal.h"

#include "base/log.h"

namespace vorn {

MergeJournalRecord::MergeJournalRecord(AppState& state, std::filesystem::path const& workspace, std::string agent_id)
    : m_state(state)
    , m_running(state.merge_stashes)
    , m_workspace(normal_workspace_text(workspace))
    , m_agent_id(std::move(agent_id))
{
}

MergeJournalRecord::~MergeJournalRecord()
{
    if (m_written && !m_kept)
        m_state.merge_stashes.remove(*m_written);
}

MergeJournal MergeJournalRecord::journal()
{
    // The closure holds this, so it must not be called once the object is gone. Called with an
    // empty stash_id and then with an id, it adds a record first and replaces it second.
    return [this](std::string const& pre_merge_commit, std::string const& stash_id) -> Result<void> {
        MergeStashRecord record {m_workspace, m_agent_id, stash_id, pre_merge_commit};
        auto written = m_written ? m_state.merge_stashes.replace(*m_written, record) : m_state.merge_stashes.add(record);
        if (!written)
            return AppError::message("The merge could not be recorded: " + written.error().shown());
        m_written = std::move(record);
        return {};
    };
}

void MergeJournalRecord::keep(std::optional<std::string> const& stash_id, std::string const& agent_id, std::optional<std::string> const& pre_merge_commit)
{
    // Unset values are stored as empty strings, which settling reads as no entry and no known
    // starting commit.
    MergeStashRecord record {m_workspace, agent_id, stash_id.value_or(""), pre_merge_commit.value_or("")};
    auto written = m_written ? m_state.merge_stashes.replace(*m_written, record) : m_state.merge_stashes.add(record);
    if (!written) {
        log_warn("vorn_lib::commands", "Could not record the merge that waits in " + m_workspace + ": " + written.error().shown());
        return;
    }
    m_written = std::move(record);
    m_kept = true;
}

}
