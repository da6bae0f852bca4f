#include "session/session_manager.h"

#include "base/file_io.h"
#include "base/ignore_error.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "session/set_aside.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>

namespace vorn {

namespace fs = std::filesystem;

namespace {

enum class FileState {
    Unknown,    // not looked at yet by this process
    Readable,   // missing, or a session this version reads (or wrote)
    Unreadable, // damaged, not UTF-8, or of a newer format
};

AppError stale(std::string text) { return {ErrorKind::StaleSession, std::move(text)}; }
AppError corrupt(std::string text) { return {ErrorKind::CorruptSession, std::move(text)}; }

// What the store remembers of the agents in the file: everything but the terminal contents.
std::vector<PersistedAgent> records_of(std::vector<PersistedAgent> const& agents)
{
    std::vector<PersistedAgent> records;
    records.reserve(agents.size());
    for (auto const& agent : agents)
        records.push_back(PersistedAgent {agent.info, agent.pid, agent.session_id, agent.title, {}});
    return records;
}

size_t buffer_bytes(PersistedAgent const& agent)
{
    size_t bytes = 0;
    for (auto const& chunk : agent.terminal_buffer)
        bytes += chunk.size();
    return bytes;
}

// The file's text, within max_bytes: while it is larger, the agent with the most saved terminal
// contents gives up the older half of its chunks. Only when no contents are left to give does it
// stay larger.
Result<std::string> text_within(SessionData& session, size_t max_bytes)
{
    while (true) {
        auto text = TRY(session_file_text(session));
        if (text.size() <= max_bytes)
            return text;
        auto largest = std::max_element(session.agents.begin(), session.agents.end(),
            [](auto const& a, auto const& b) { return buffer_bytes(a) < buffer_bytes(b); });
        if (largest == session.agents.end() || largest->terminal_buffer.empty())
            return text;
        auto& chunks = largest->terminal_buffer;
        chunks.erase(chunks.begin(), chunks.begin() + static_cast<std::ptrdiff_t>((chunks.size() + 1) / 2));
    }
}

}

struct SessionManager::Shared {
    std::mutex mutex;
    std::atomic<uint64_t> issued {0};
    // The newest snapshot on disk; after a clear, every snapshot issued before it.
    uint64_t applied = 0;
    FileState file_state = FileState::Unknown;
    // The agent records the file holds, once read or written, without their terminal contents.
    std::optional<std::vector<PersistedAgent>> recorded;

    // Failed resumes, under their own lock: saves read them without waiting for a file write.
    std::mutex failed_mutex;
    std::vector<FailedResume> failed;

    std::vector<FailedResume> failed_copy()
    {
        std::lock_guard lock(failed_mutex);
        return failed;
    }

    // Reads the file and notes what it holds. Called with the mutex held.
    Result<SessionData> load(fs::path const& file)
    {
        if (!path_entry_exists(file)) {
            file_state = FileState::Readable;
            recorded.emplace();
            return stale("No session file found");
        }
        file_state = FileState::Unreadable;
        recorded.emplace();
        auto text = read_regular_file(file, max_session_file_bytes);
        if (!text)
            return corrupt("Failed to read session file: " + text.error().detail);
        if (decode_utf8_lossy(*text) != *text)
            return corrupt("Failed to read session file: stream did not contain valid UTF-8");
        auto session = parse_session_file(*text);
        if (!session)
            return corrupt("Failed to parse session file: " + session.error().detail);
        dedupe_agents_by_id(session->agents);
        file_state = FileState::Readable;
        recorded = records_of(session->agents);
        return std::move(*session);
    }

    // Moves a file this version cannot read out of the way, so it is never overwritten or deleted.
    // Called with the mutex held; the error carries the system's text.
    Result<void> set_aside_unreadable(fs::path const& file)
    {
        if (file_state == FileState::Unknown)
            ignore_error(load(file), "load sets file_state, which is all that is asked here");
        if (file_state != FileState::Unreadable || !path_entry_exists(file))
            return {};
        TRY(set_file_aside(file));
        file_state = FileState::Readable;
        return {};
    }
};

SessionManager::SessionManager(fs::path data_dir)
    : m_data_dir(std::move(data_dir))
    , m_shared(std::make_shared<Shared>())
{
}

Result<SessionManager> SessionManager::create()
{
    auto data_dir = app_data_dir();
    if (!data_dir)
        return stale("Could not determine app data directory");
    std::error_code ec;
    fs::create_directories(*data_dir, ec);
    if (ec || !fs::is_directory(*data_dir)) {
        int error_number = ec ? ec.value() : ENOTDIR;
        return stale("Failed to create data dir: " + os_error_text(error_number));
    }
    return SessionManager(std::move(*data_dir));
}

uint64_t SessionManager::next_snapshot() const { return ++m_shared->issued; }

Result<void> SessionManager::save(std::vector<PersistedAgent> agents, std::vector<ChainLink> chains) const
{
    return save(std::move(agents), std::move(chains), next_snapshot());
}

Result<void> SessionManager::save(std::vector<PersistedAgent> agents, std::vector<ChainLink> chains,
    uint64_t snapshot) const
{
    auto& shared = *m_shared;
    // Agents whose resume failed are kept as they were saved, unless listed again.
    for (auto& kept : shared.failed_copy()) {
        bool listed = std::any_of(agents.begin(), agents.end(),
            [&](PersistedAgent const& agent) { return agent.info.id == kept.saved.info.id; });
        if (!listed)
            agents.push_back(std::move(kept.saved));
    }
    SessionData session {std::move(agents), std::move(chains), session_time_text(now_utc())};
    auto text = text_within(session, max_session_file_bytes);
    if (!text)
        return corrupt("Failed to serialize session: " + text.error().detail);

    std::lock_guard lock(shared.mutex);
    if (snapshot <= shared.applied)
        return {};
    std::error_code error;
    // The folder is not made again: a data folder removed under a running program stays removed.
    if (!fs::is_directory(m_data_dir, error))
        return stale("Failed to write session file: " + os_error_text(ENOENT));
    if (auto aside = shared.set_aside_unreadable(session_file()); !aside)
        return stale("Failed to write session file: " + aside.error().detail);
    if (auto written = write_file_atomic(session_file(), *text); !written)
        return stale("Failed to write session file: " + written.error().detail);
    shared.applied = snapshot;
    shared.file_state = FileState::Readable;
    shared.recorded = records_of(session.agents);
    return {};
}

Result<SessionData> SessionManager::load() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->load(session_file());
}

Result<void> SessionManager::clear() const
{
    auto& shared = *m_shared;
    // A snapshot taken now is newer than every one issued before: none of those comes back.
    if (!shared.failed_copy().empty())
        return save({}, {}, next_snapshot());
    std::lock_guard lock(shared.mutex);
    auto file = session_file();
    if (path_entry_exists(file)) {
        if (auto aside = shared.set_aside_unreadable(file); !aside)
            return stale("Failed to remove session file: " + aside.error().detail);
        std::error_code error;
        fs::remove(file, error);
        if (error)
            return stale("Failed to remove session file: " + os_error_text(error.value()));
    }
    shared.applied = shared.issued.load();
    shared.file_state = FileState::Readable;
    shared.recorded.emplace();
    return {};
}

bool SessionManager::file_readable() const
{
    auto& shared = *m_shared;
    std::lock_guard lock(shared.mutex);
    if (shared.file_state == FileState::Unknown)
        ignore_error(shared.load(session_file()), "load sets file_state, which is all that is asked here");
    return shared.file_state != FileState::Unreadable;
}

std::vector<AgentInfo> SessionManager::saved_agents() const
{
    auto& shared = *m_shared;
    std::vector<AgentInfo> infos;
    {
        std::lock_guard lock(shared.mutex);
        if (!shared.recorded)
            ignore_error(shared.load(session_file()), "an unreadable file leaves no records, and none are used then");
        for (auto const& agent : *shared.recorded)
            infos.push_back(agent.info);
    }
    for (auto const& kept : shared.failed_copy())
        infos.push_back(kept.saved.info);
    return infos;
}

void SessionManager::hold_saved_agents(std::vector<PersistedAgent> agents) const
{
    auto& shared = *m_shared;
    std::lock_guard lock(shared.failed_mutex);
    for (auto& agent : agents) {
        bool held = std::any_of(shared.failed.begin(), shared.failed.end(),
            [&](FailedResume const& kept) { return kept.saved.info.id == agent.info.id; });
        if (!held)
            shared.failed.push_back(FailedResume {std::move(agent), std::string(not_resumed_yet)});
    }
}

void SessionManager::note_failed_resume(std::string const& agent_id, std::string reason) const
{
    auto& shared = *m_shared;
    {
        std::lock_guard failed_lock(shared.failed_mutex);
        for (auto& kept : shared.failed)
            if (kept.saved.info.id == agent_id) {
                kept.reason = std::move(reason);
                return;
            }
    }
    std::optional<PersistedAgent> saved;
    {
        std::lock_guard lock(shared.mutex);
        if (!shared.recorded)
            ignore_error(shared.load(session_file()), "an unreadable file leaves no records, and none are used then");
        for (auto const& agent : *shared.recorded)
            if (agent.info.id == agent_id)
                saved = agent;
    }
    if (!saved)
        return;
    std::lock_guard failed_lock(shared.failed_mutex);
    for (auto const& kept : shared.failed)
        if (kept.saved.info.id == agent_id)
            return;
    shared.failed.push_back(FailedResume {std::move(*saved), std::move(reason)});
}

std::optional<FailedResume> SessionManager::forget_failed_resume(std::string const& agent_id) const
{
    auto& shared = *m_shared;
    std::lock_guard lock(shared.failed_mutex);
    auto it = std::find_if(shared.failed.begin(), shared.failed.end(),
        [&](FailedResume const& kept) { return kept.saved.info.id == agent_id; });
    if (it == shared.failed.end())
        return std::nullopt;
    auto kept = std::move(*it);
    shared.failed.erase(it);
    return kept;
}

std::vector<FailedResume> SessionManager::failed_resumes() const { return m_shared->failed_copy(); }

std::optional<AgentInfo> SessionManager::recorded_agent(std::string const& agent_id) const
{
    auto& shared = *m_shared;
    std::lock_guard lock(shared.mutex);
    if (!shared.recorded)
        ignore_error(shared.load(session_file()), "an unreadable file leaves no records, and none are used then");
    for (auto const& agent : *shared.recorded) {
        if (agent.info.id == agent_id)
            return agent.info;
    }
    return std::nullopt;
}

}
