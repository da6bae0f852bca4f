#pragma once
// The session store. Built first at start-up; it owns (and creates) the per-user data folder and
// keeps one file there, session.json, which only the page's requests read and write.
//
// Saves, loads and clears are serialised; a save writes a temporary file and renames it over the
// old one, so no crash or overlap ever leaves a torn file. Saves carry the number of the snapshot
// they write, and a save whose snapshot is older than what the file already holds (or older than a
// clear) is skipped, so an autosave that loses a race with the close flow cannot bring back an
// older state. A file this version cannot read (damaged, or of a newer format) is never
// overwritten or deleted: the next save or clear first renames it aside with a time stamp.

#include "agent/agent_info.h"
#include "base/result.h"
#include "lifecycle/chain_link.h"
#include "lifecycle/saved_agents.h"
#include "session/session_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// A saved agent that is not running again yet: handed to the page to resume, or whose resume
// failed. It stays in the session file as it was saved, and its worktree stays untouched, until a
// spawn under its id succeeds or the user removes it.
struct FailedResume {
    PersistedAgent saved;
    std::string reason; // not_resumed_yet until a resume fails
};

inline constexpr std::string_view not_resumed_yet = "not resumed yet";

class SessionManager : public SavedAgents {
public:
    // Resolves and creates the data folder. StaleSession "Could not determine app data directory"
    // or "Failed to create data dir: {}".
    static Result<SessionManager> create();

    std::filesystem::path const& data_dir() const { return m_data_dir; }
    std::filesystem::path session_file() const { return m_data_dir / "session.json"; }

    // The number of a new snapshot. Take it while the state it copies is locked, so numbers follow
    // the order in which snapshots were taken.
    uint64_t next_snapshot() const;

    // Writes a session with saved_at set to now. CorruptSession "Failed to serialize session: {}",
    // StaleSession "Failed to write session file: {}" (also when the data folder is gone: it is
    // not made again). A snapshot older than the file's (or than the last clear) is not written.
    Result<void> save(std::vector<PersistedAgent> agents, std::vector<ChainLink> chains, uint64_t snapshot) const;
    Result<void> save(std::vector<PersistedAgent> agents, std::vector<ChainLink> chains) const;

    // The saved session with repeated agent ids dropped; the file is not changed. StaleSession
    // "No session file found", CorruptSession "Failed to read session file: {}" (also for a file
    // that is not a regular file or is larger than max_session_file_bytes) or "Failed to parse
    // session file: {}" (also for a file of a newer format).
    Result<SessionData> load() const;

    // False while the session file is there but cannot be read (until a save or clear sets it
    // aside): whatever it holds may still be needed, so nothing it could name is deleted meanwhile.
    bool file_readable() const;

    // The agents of the file as last read or written, and the kept ones: every agent whose
    // worktree the session still needs.
    std::vector<AgentInfo> saved_agents() const override;

    // Keeps these saved agents (restore hands them to the page to resume) until each runs again or
    // is removed; ids already kept stay as they are.
    void hold_saved_agents(std::vector<PersistedAgent> agents) const;
    // A resume under this id failed: a kept agent takes the reason; one not kept is kept from the
    // record the file holds for it (as last read or written), without its terminal contents;
    // nothing when the file holds no such agent.
    void note_failed_resume(std::string const& agent_id, std::string reason) const override;
    // Drops the kept agent of this id, answering it (nothing when there was none).
    std::optional<FailedResume> forget_failed_resume(std::string const& agent_id) const;
    void note_resumed(std::string const& agent_id) const override { forget_failed_resume(agent_id); }
    // In the order they were kept.
    std::vector<FailedResume> failed_resumes() const;

    // Forgets the listed agents: deletes the file (nothing to do when it is missing). Agents kept
    // after a failed resume stay until the user removes them: while there are any, the file is
    // written with them alone instead. StaleSession "Failed to remove session file: {}" (or
    // save's texts).
    Result<void> clear() const;

    // The record that the session file holds for this agent id, as last read or written by this
    // store (the file is read once when neither has happened yet).
    std::optional<AgentInfo> recorded_agent(std::string const& agent_id) const override;

private:
    struct Shared;
    SessionManager(std::filesystem::path data_dir);
    std::filesystem::path m_data_dir;
    std::shared_ptr<Shared> m_shared;
};

}
