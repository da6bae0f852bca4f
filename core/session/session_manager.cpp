#include "session/session_manager.h"

#include "base/file_io.h"
#include "platform/known_folders.h"
#include "platform/process.h"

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

std::vector<AgentInfo> infos_of(std::vector<PersistedAgent> const& agents)
{
    std::vector<AgentInfo> infos;
    infos.reserve(agents.size());
    for (auto const& agent : agents)
        infos.push_back(agent.info);
    return infos;
}

// session.unreadable-20261216T121500.250Z.json beside the file, with a counter when taken.
fs::path aside_name(fs::path const& file)
{
    std::string stamp;
    for (char c : format_rfc3339(now_utc())) {
        if (c != '-' && c != ':')
            stamp += c;
    }
    auto folder = file.parent_path();
    auto candidate = folder / ("session.unreadable-" + stamp + ".json");
    for (int n = 2; path_entry_exists(candidate); ++n)
        candidate = folder / ("session.unreadable-" + stamp + "-" + std::to_string(n) + ".json");
    return candidate;
}

}

struct SessionManager::Shared {
    std::mutex mutex;
    std::atomic<uint64_t> issued {0};
    // The newest snapshot on disk; after a clear, every snapshot issued before it.
    uint64_t applied = 0;
    FileState file_state = FileState::Unknown;
    // The agent records the file holds, once read or written.
    std::optional<std::vector<AgentInfo>> recorded;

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
        auto text = read_file(file);
        if (!text)
            return corrupt("Failed to read session file: " + text.error().detail);
        if (decode_utf8_lossy(*text) != *text)
            return corrupt("Failed to read session file: stream did not contain valid UTF-8");
        auto session = parse_session_file(*text);
        if (!session)
            return corrupt("Failed to parse session file: " + session.error().detail);
        dedupe_agents_by_id(session->agents);
        file_state = FileState::Readable;
        recorded = infos_of(session->agents);
        return std::move(*session);
    }

    // Moves a file this version cannot read out of the way, so it is never overwritten or deleted.
    // Called with the mutex held; the error carries the system's text.
    Result<void> set_aside_unreadable(fs::path const& file)
    {
        if (file_state == FileState::Unknown)
            (void)load(file);
        if (file_state != FileState::Unreadable || !path_entry_exists(file))
            return {};
        auto aside = aside_name(file);
        std::error_code error;
        fs::rename(file, aside, error);
        if (error)
            return AppError::from_errno(error.value());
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
    SessionData session {std::move(agents), std::move(chains), session_time_text(now_utc())};
    auto text = session_file_text(session);
    if (!text)
        return corrupt("Failed to serialize session: " + text.error().detail);

    auto& shared = *m_shared;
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
    shared.recorded = infos_of(session.agents);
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

std::optional<AgentInfo> SessionManager::recorded_agent(std::string const& agent_id) const
{
    auto& shared = *m_shared;
    std::lock_guard lock(shared.mutex);
    if (!shared.recorded)
        (void)shared.load(session_file());
    for (auto const& info : *shared.recorded) {
        if (info.id == agent_id)
            return info;
    }
    return std::nullopt;
}

}
