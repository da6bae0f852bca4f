#pragma once
// The merges under way or stopped on conflicts, with the stash entry holding the user's
// uncommitted changes that each put aside, kept on disk (merge-stashes.json in the data folder) so
// that a program that ends or crashes mid-merge still brings the changes home at its next start.
// A merge writes its record before it changes anything and the entry's commit id before the entry
// is listed. Each record names the workspace, the agent whose merge it was, the stash entry's
// commit id (none when nothing was put aside, or once it came home) and the workspace's commit
// before the merge. Also the reports of changes that came home, or could not, for the page, and a
// count of the merges running, which the end of the program waits for.

#include "base/json.h"
#include "base/result.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace vorn {

struct MergeStashRecord {
    std::string workspace_path;   // absolute and normalised (normal_workspace_text)
    std::string agent_id;         // empty when no agent's merge made it
    std::string stash_id;         // the stash entry's commit id; empty for none
    std::string pre_merge_commit; // empty when unknown

    bool operator==(MergeStashRecord const&) const = default;
};

// A record of the file that is not in the form the program writes (a relative or unnormalised
// workspace path, an id that is no commit id): never acted on.
struct SetAsideRecord {
    Json entry;
    std::string reason;
};

// The workspace path as records hold it: lexically normal, without a trailing separator.
std::string normal_workspace_text(std::filesystem::path const& workspace);

class MergeStashRecords {
public:
    // The file is read here; a missing or unreadable one holds no records. Records not in the
    // program's own form are set aside: copied to merge-stashes.set-aside-<seconds>.json beside
    // it and kept for take_set_aside.
    explicit MergeStashRecords(std::filesystem::path file);

    // Beyond this many records, the oldest that hold no stash entry give way; a record whose entry
    // may still be in a stash list stays (it goes once git no longer lists the entry), up to
    // max_records_kept.
    static constexpr size_t max_records = 64;
    static constexpr size_t max_records_kept = 1024;

    // Adds a record, or puts replacement in place of record, writing the file before answering;
    // when the file cannot be written nothing changes and the system's reason is answered.
    Result<void> add(MergeStashRecord record);
    Result<void> replace(MergeStashRecord const& record, MergeStashRecord replacement);
    // Removes this record and writes the file (a failure is said in the log).
    void remove(MergeStashRecord const& record);
    // The records of this workspace (paths compared as the repository locks compare them).
    std::vector<MergeStashRecord> of_workspace(std::filesystem::path const& workspace) const;
    bool has_workspace(std::filesystem::path const& workspace) const;
    std::vector<MergeStashRecord> all() const;
    std::vector<SetAsideRecord> take_set_aside();

    // Reports waiting for the page (the payloads of "merge-stash" events), oldest first. At most
    // max_reports wait; older ones give way.
    static constexpr size_t max_reports = 32;
    void add_report(Json report);
    std::vector<Json> take_reports();

    // A merge running (the guard's lifetime), and the wait of the program's end for them: answers
    // false when some still run after limit.
    class Running {
    public:
        explicit Running(MergeStashRecords& records);
        ~Running();
        Running(Running const&) = delete;
        Running& operator=(Running const&) = delete;

    private:
        MergeStashRecords& m_records;
    };
    bool wait_for_running_merges(std::chrono::milliseconds limit);

    std::filesystem::path const& file() const { return m_file; }

private:
    Result<void> save(std::vector<MergeStashRecord> records);

    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    std::vector<MergeStashRecord> m_records;
    std::vector<SetAsideRecord> m_set_aside;
    std::deque<Json> m_reports;
    size_t m_running = 0;
    std::condition_variable m_merges_ended;
};

// The file's text and its reading, apart for the tests. Records not in the program's form go to
// set_aside when it is given.
std::string merge_stash_file_text(std::vector<MergeStashRecord> const& records);
std::vector<MergeStashRecord> parse_merge_stash_file(std::string_view text, std::vector<SetAsideRecord>* set_aside = nullptr);

// Whether the workspace's stash list holds this commit id as an entry the merge made (its message
// "On <branch>: vorn-auto-stash-for-merge"), read from git's own list file without running git:
// a record naming a folder is never reason enough to run git there.
bool listed_as_merge_stash(std::filesystem::path const& workspace, std::string const& stash_id);

}
