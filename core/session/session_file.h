#pragma once
// The session file's records and its text form: the agents that were listed when it was written
// (record, program's process id, Claude Code session id, title, saved terminal contents), every
// chain link, and the time of writing. The same records answer restore_session and
// get_session_state, in compact form.

#include "agent/agent_info.h"
#include "base/json.h"
#include "base/result.h"
#include "lifecycle/chain_link.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct PersistedAgent {
    AgentInfo info;
    std::optional<uint32_t> pid;
    std::optional<std::string> session_id;
    std::optional<std::string> title;
    std::vector<std::string> terminal_buffer;

    bool operator==(PersistedAgent const&) const = default;
};

struct SessionData {
    std::vector<PersistedAgent> agents;
    std::vector<ChainLink> chains;
    std::string saved_at;

    bool operator==(SessionData const&) const = default;
};

// The format this version writes as the file's "version" member. A file without one is of format
// 1; a file of a higher format was written by a newer version and is not read.
inline constexpr int64_t session_format_version = 1;

// The largest session file read: its text is read and parsed whole before the page hears of it.
// Saves keep below it (the oldest saved terminal contents give way first).
inline constexpr size_t max_session_file_bytes = size_t(64) << 20;

// A moment as saved_at writes it: RFC 3339 in UTC with 0, 3, 6 or 9 fraction digits and the
// offset "+00:00".
std::string session_time_text(Timestamp moment);

// The record as JSON with every member in the file's order, absent values as null. Fails only when
// a path is not valid UTF-8.
Result<OrderedJson> session_to_json(SessionData const& session);
// The file's text: the record and its "version", indented by two spaces per level, no newline at
// the end.
Result<std::string> session_file_text(SessionData const& session);

// Reads the file's text strictly: agents, chains and saved_at are required; of an agent only info
// is; unknown keys are skipped; a key given twice in any object, or a record that the agent or
// chain reader rejects, fails the read, as does a "version" above session_format_version ("written
// by a newer version of Vorn (format {n}; this version reads format {m})") and nesting deeper than
// max_json_depth. Syntax errors name their line and column; other errors name the member they were
// found in. Agents repeating an earlier id are not dropped here.
Result<SessionData> parse_session_file(std::string_view text);

// Removes every agent whose info.id equals that of an earlier agent; the order of the rest stays.
void dedupe_agents_by_id(std::vector<PersistedAgent>& agents);

}
