#pragma once
// The merges that stopped on conflicts and have not ended yet, with the stash entry holding the
// user's uncommitted changes that each put aside, kept on disk (merge-stashes.json in the data
// folder) so that a program that ends or crashes mid-merge still brings the changes home at its
// next start. Each record names the workspace, the agent whose merge it was, the stash entry's
// commit id (none when nothing was put aside, or once it came home) and the workspace's commit
// before the merge. Also the reports of changes that came home, or could not, for the page.

#include "base/json.h"

#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace vorn {

struct MergeStashRecord {
    std::string workspace_path;
    std::string agent_id;         // empty when no agent's merge made it
    std::string stash_id;         // the stash entry's commit id; empty for none
    std::string pre_merge_commit; // empty when unknown

    bool operator==(MergeStashRecord const&) const = default;
};

class MergeStashRecords {
public:
    // The file is read here; a missing or unreadable one holds no records.
    explicit MergeStashRecords(std::filesystem::path file);

    // At most this many records are kept; the oldest give way (their entries stay in git's list).
    static constexpr size_t max_records = 64;

    // Adds a record and writes the file before answering.
    void add(MergeStashRecord record);
    // Removes this record, or puts replacement in its place, and writes the file.
    void remove(MergeStashRecord const& record);
    void replace(MergeStashRecord const& record, MergeStashRecord replacement);
    // The records of this workspace (paths compared as the repository locks compare them).
    std::vector<MergeStashRecord> of_workspace(std::filesystem::path const& workspace) const;
    bool has_workspace(std::filesystem::path const& workspace) const;
    std::vector<MergeStashRecord> all() const;

    // Reports waiting for the page (the payloads of "merge-stash" events), oldest first. At most
    // max_reports wait; older ones give way.
    static constexpr size_t max_reports = 32;
    void add_report(Json report);
    std::vector<Json> take_reports();

    std::filesystem::path const& file() const { return m_file; }

private:
    void save_locked() const;

    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    std::vector<MergeStashRecord> m_records;
    std::deque<Json> m_reports;
};

// The file's text and its reading, apart for the tests.
std::string merge_stash_file_text(std::vector<MergeStashRecord> const& records);
std::vector<MergeStashRecord> parse_merge_stash_file(std::string_view text);

}
