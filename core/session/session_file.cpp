/*
 * Converts a session to the text of the session file and back. Writing goes through
 * session_to_json, to which session_file_text adds the format version. Reading parses the text
 * strictly, checks the version and the required members, then converts agents and chains one by
 * one; the first problem fails the whole file with an error saying where it is. Removing repeated
 * agent ids is a separate step that parsing does not perform. The functions share no state.
 */
#include "session/session_file.h"

#include "base/json_type_text.h"

#include <limits>
#include <set>
#include <unordered_set>

namespace vorn {

namespace {

AppError read_error(std::string text) { return AppError::message(std::move(text)); }

// Prefixes a member's reader error with where it was found: "agents[2].info: missing field `id`".
AppError located(std::string const& where, AppError const& error) { return read_error(where + ": " + error.detail); }

// Returns a pointer into `object`, valid only while that object lives unchanged. Null means the
// key is absent; a key holding JSON null gives a pointer to that null.
Json const* member(Json const& object, std::string_view key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// An absent key and an explicit null both mean no text; any other type is an error rather than
// being converted.
Result<std::optional<std::string>> optional_text(Json const* value)
{
    if (!value || value->is_null())
        return std::optional<std::string>();
    if (!value->is_string())
        return read_error(describe_unexpected(*value, "a string"));
    return std::optional<std::string>(value->get<std::string>());
}

// Accepts 0 to 4294967295. An integer outside that, such as -1 or 4294967296, is reported with its
// value; anything else, such as 1.5 or a string, is reported by its type.
Result<std::optional<uint32_t>> optional_pid(Json const* value)
{
    if (!value || value->is_null())
        return std::optional<uint32_t>();
    if (value->is_number_unsigned() && value->get<uint64_t>() <= std::numeric_limits<uint32_t>::max())
        return std::optional<uint32_t>(static_cast<uint32_t>(value->get<uint64_t>()));
    if (value->is_number_integer())
        return read_error("invalid value: integer `" + dump_json(*value) + "`, expected u32");
    return read_error(describe_unexpected(*value, "u32"));
}

// An absent list is empty, but unlike the optional texts an explicit null is an error, as it is
// not an array.
Result<std::vector<std::string>> text_list(Json const* value)
{
    std::vector<std::string> texts;
    if (!value)
        return texts;
    if (!value->is_array())
        return read_error(describe_unexpected(*value, "a sequence"));
    texts.reserve(value->size());
    for (auto const& element : *value) {
        if (!element.is_string())
            return read_error(describe_unexpected(element, "a string"));
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

// Only `info` is required; the other members may be absent, in which case the agent has no such
// value or an empty buffer.
Result<PersistedAgent> persisted_agent_from_json(Json const& value)
{
    if (!value.is_object())
        return read_error(describe_unexpected(value, "struct PersistedAgent"));
    auto const* info = member(value, "info");
    if (!info)
        return read_error("missing field `info`");
    PersistedAgent agent;
    auto read_info = agent_info_from_json(*info);
    if (!read_info)
        return located("info", read_info.error());
    agent.info = std::move(*read_info);
    // Names the member at fault. The caller puts the position in front, so a bad pid in the third
    // agent reads "agents[2]: pid: ...".
    auto where = [](std::string_view key, AppError const& error) { return located(std::string(key), error); };
    auto pid = optional_pid(member(value, "pid"));
    if (!pid)
        return where("pid", pid.error());
    agent.pid = *pid;
    auto session_id = optional_text(member(value, "session_id"));
    if (!session_id)
        return where("session_id", session_id.error());
    agent.session_id = std::move(*session_id);
    auto title = optional_text(member(value, "title"));
    if (!title)
        return where("title", title.error());
    agent.title = std::move(*title);
    auto buffer = text_list(member(value, "terminal_buffer"));
    if (!buffer)
        return where("terminal_buffer", buffer.error());
    agent.terminal_buffer = std::move(*buffer);
    // These two are kept beside `info` in the file but belong to the agent's info in memory. The
    // pointers let the loop write straight into `agent`. session_to_json writes the same two keys,
    // so a change here needs one there.
    for (auto [key, target] : {std::pair {"merged_commit", &agent.info.merged_commit}, std::pair {"restored_edits", &agent.info.restored_edits}}) {
        auto text = optional_text(member(value, key));
        if (!text)
            return where(key, text.error());
        *target = std::move(*text);
    }
    return agent;
}

// Parses the text, failing on a key given twice in any object (Json itself would keep the last).
Result<Json> parse_without_repeated_keys(std::string_view text)
{
    // Measured on the raw text, before any Json value is built from it.
    if (json_nesting_depth(text, max_json_depth) > max_json_depth)
        return read_error("arrays and objects nested deeper than " + std::to_string(max_json_depth) + " levels");
    // One set of keys for each object still open, innermost last. Thus {"a":{"b":1},"b":2} is
    // accepted, as the two "b" keys fall into different sets, while {"b":1,"b":2} is refused.
    std::vector<std::set<std::string>> levels;
    std::optional<std::string> repeated;
    auto callback = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) {
            levels.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
            if (!levels.empty())
                levels.pop_back();
        } else if (event == Json::parse_event_t::key && !levels.empty()) {
            auto key = parsed.get<std::string>();
            // Only the first repeated key is remembered. It is reported after parsing ends, so a
            // syntax error anywhere in the text takes precedence.
            if (!levels.back().insert(key).second && !repeated)
                repeated = key;
        }
        // True keeps the parsed value; false would make the parser drop it.
        return true;
    };
    try {
        Json value = Json::parse(text.begin(), text.end(), callback, true);
        if (repeated)
            return read_error("duplicate field `" + *repeated + "`");
        return value;
    } catch (Json::exception const& error) {
        // "[json.exception.parse_error.101] parse error at line 3, column 5: ..." without the tag.
        std::string message = error.what();
        if (auto end = message.find("] "); message.starts_with("[json.exception.") && end != std::string::npos)
            message.erase(0, end + 2);
        return read_error(message);
    }
}

}

// Relies on format_rfc3339 ending in a one-character "Z": a time ending in 12:00:00Z becomes
// 12:00:00+00:00, the same moment.
std::string session_time_text(Timestamp moment)
{
    auto text = format_rfc3339(moment);
    text.pop_back(); // the "Z"
    return text + "+00:00";
}

// Members appear in the order they are assigned, since OrderedJson keeps insertion order. An agent
// without pid, session id or title gets an explicit null, so those keys are present in each
// record. An agent or chain that cannot be converted fails the whole call.
Result<OrderedJson> session_to_json(SessionData const& session)
{
    auto agents = OrderedJson::array();
    for (auto const& agent : session.agents) {
        OrderedJson record;
        record["info"] = TRY(agent_info_to_ordered_json(agent.info));
        record["pid"] = agent.pid ? OrderedJson(*agent.pid) : OrderedJson(nullptr);
        record["session_id"] = agent.session_id ? OrderedJson(*agent.session_id) : OrderedJson(nullptr);
        record["title"] = agent.title ? OrderedJson(*agent.title) : OrderedJson(nullptr);
        record["terminal_buffer"] = OrderedJson(agent.terminal_buffer);
        // The undo of a merge needs these after a restart; written only when there are any.
        if (agent.info.merged_commit)
            record["merged_commit"] = *agent.info.merged_commit;
        if (agent.info.restored_edits)
            record["restored_edits"] = *agent.info.restored_edits;
        agents.push_back(std::move(record));
    }
    auto chains = OrderedJson::array();
    for (auto const& link : session.chains)
        chains.push_back(TRY(chain_link_to_json(link)));
    OrderedJson document;
    document["agents"] = std::move(agents);
    document["chains"] = std::move(chains);
    document["saved_at"] = session.saved_at;
    return document;
}

Result<std::string> session_file_text(SessionData const& session)
{
    auto document = TRY(session_to_json(session));
    // Added only to the file text; the result of session_to_json carries no version.
    document["version"] = session_format_version;
    // Terminal contents may hold bytes that are not valid UTF-8. With `replace` they become the
    // replacement character, where the default handler would throw and lose the save.
    return document.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<SessionData> parse_session_file(std::string_view text)
{
    auto document = TRY(parse_without_repeated_keys(text));
    if (!document.is_object())
        return read_error(describe_unexpected(document, "struct SessionData"));
    // The format is looked at first: a newer one may have changed anything else.
    if (auto const* version = member(document, "version")) {
        // A file without a version, or with an older one, is read like the current format; only a
        // newer one is refused.
        if (!version->is_number_integer())
            return located("version", read_error(describe_unexpected(*version, "an integer")));
        // Unsigned values are compared as unsigned, because a huge one read as int64_t could turn
        // negative and pass for an old format.
        bool newer = version->is_number_unsigned()
            ? version->get<uint64_t>() > static_cast<uint64_t>(session_format_version)
            : version->get<int64_t>() > session_format_version;
        if (newer)
            return read_error("written by a newer version of Vorn (format " + dump_json(*version)
                + "; this version reads format " + std::to_string(session_format_version) + ")");
    }
    // Checking presence first means the lookups below find existing members, and a missing one is
    // reported as missing rather than as a null of the wrong type.
    for (auto key : {"agents", "chains", "saved_at"}) {
        if (!member(document, key))
            return read_error("missing field `" + std::string(key) + "`");
    }

    SessionData session;
    auto const& agents = document["agents"];
    if (!agents.is_array())
        return located("agents", read_error(describe_unexpected(agents, "a sequence")));
    for (size_t i = 0; i < agents.size(); ++i) {
        auto agent = persisted_agent_from_json(agents[i]);
        if (!agent)
            return located("agents[" + std::to_string(i) + "]", agent.error());
        session.agents.push_back(std::move(*agent));
    }
    auto const& chains = document["chains"];
    if (!chains.is_array())
        return located("chains", read_error(describe_unexpected(chains, "a sequence")));
    for (size_t i = 0; i < chains.size(); ++i) {
        auto link = chain_link_from_json(chains[i]);
        if (!link)
            return located("chains[" + std::to_string(i) + "]", link.error());
        session.chains.push_back(std::move(*link));
    }
    auto const& saved_at = document["saved_at"];
    // Only the type is checked; the text is kept as it stands and not parsed as a time.
    if (!saved_at.is_string())
        return located("saved_at", read_error(describe_unexpected(saved_at, "a string")));
    session.saved_at = saved_at.get<std::string>();
    return session;
}

// Keeps the first agent with each id and the order of the rest: A, B, A becomes A, B. `insert`
// reports false for an id already seen, which marks that agent for removal.
void dedupe_agents_by_id(std::vector<PersistedAgent>& agents)
{
    std::unordered_set<std::string> seen;
    std::erase_if(agents, [&](PersistedAgent const& agent) { return !seen.insert(agent.info.id).second; });
}

}
