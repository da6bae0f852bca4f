#include "session/agent_snapshot.h"

#include "agent/agent_adapter.h"
#include "base/file_io.h"
#include "base/log.h"
#include "lifecycle/agent_runtime.h"
#include "lifecycle/chain_map.h"
#include "platform/known_folders.h"
#include "session/session_manager.h"

namespace vorn {

namespace {

// The agent program's record of one of its processes: a few ids and paths.
constexpr size_t max_agent_session_file_bytes = 64 * 1024;

}

SessionSnapshot take_session_snapshot(AgentRuntime& state, SessionManager const& session, AgentTitles const& titles, AgentBuffers const& buffers)
{
    SessionSnapshot snapshot;
    {
        auto list = state.agent_list.lock();
        snapshot.number = session.next_snapshot();
        snapshot.agents.reserve(list->size());
        for (auto const& agent : *list) {
            PersistedAgent saved;
            saved.info = agent->info();
            saved.pid = agent->pid();
            snapshot.agents.push_back(std::move(saved));
        }
    }
    snapshot.chains = state.chain_map.with([](ChainMap const& map) { return collect_chain_links(map); });
    // The page's texts are copied, and the session ids looked up for every agent with a process
    // whatever its kind, after the locks are let go.
    for (auto& agent : snapshot.agents) {
        if (auto title = titles.find(agent.info.id); title != titles.end())
            agent.title = title->second;
        if (auto buffer = buffers.find(agent.info.id); buffer != buffers.end())
            agent.terminal_buffer = buffer->second;
        if (agent.pid)
            agent.session_id = claude_session_id_for_pid(*agent.pid);
    }
    return snapshot;
}

std::optional<std::string> claude_session_id_for_pid(uint32_t pid)
{
    auto home = home_dir();
    if (!home)
        return std::nullopt;
    auto file = *home / ".claude" / "sessions" / (std::to_string(pid) + ".json");
    auto text = read_regular_file_if_present(file, max_agent_session_file_bytes);
    if (!text) {
        // The agent program's to mend: the save goes on without the id.
        log_warn("vorn_lib::session", "Could not read " + file.string() + ": " + text.error().shown());
        return std::nullopt;
    }
    if (!*text)
        return std::nullopt;
    auto record = parse_json(**text);
    if (!record)
        return std::nullopt;
    return json_string(*record, "sessionId");
}

}
