/*
 * Turns an AgentInfo into JSON and back. Writing goes through build_json(), one template for the
 * ordered and the plain JSON type, and the serialize functions dump the ordered result as text.
 * Reading text starts in deserialize_agent_info(), which parses it and looks for repeated keys,
 * then hands the value to agent_info_from_json(), which takes an object or a positional array.
 * Both directions share the name tables. The first failure ends the work, so no partial record is
 * returned.
 */
#include "agent/agent_info.h"

#include "base/json_type_text.h"

#include <array>
#include <set>
#include <vector>

namespace vorn {

namespace {

// In these three tables a name's position is its enum value: writing indexes by the cast enum, and
// reading casts the found index back. Their order must follow the enum declarations, or records
// would be written and read under the wrong names.
constexpr std::array<std::string_view, 2> agent_type_names {"ClaudeCode", "Codex"};
constexpr std::array<std::string_view, 6> git_status_names {"None", "Committed", "Merging", "Merged", "Conflicted", "PrCreated"};
constexpr std::array<std::string_view, 3> state_names {"Init", "Idle", "Error"};

// The fifteen keys in the record's order; the array form of a record lists values in this order.
constexpr std::array<std::string_view, 15> record_keys {"id", "name", "state", "agent_type", "workspace_path",
    "worktree_path", "started_at", "files_changed", "source_branch", "worktree_branch", "git_status", "commit_hash",
    "pr_url", "pre_merge_hash", "merge_timestamp"};

// Besides broken sequences this refuses overlong forms, surrogates and codes above 0x10FFFF. Empty
// text is valid.
bool is_valid_utf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length: 0xE2 >> 4 is 0xE, so three bytes.
        // Zero marks a byte that cannot begin a sequence, such as the continuation byte 0x82.
        size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2
            : (byte >> 4) == 0xE                             ? 3
            : (byte >> 3) == 0x1E                            ? 4
                                                             : 0;
        // This bounds check is what lets the loop below read text[i + k] without one of its own.
        if (length == 0 || i + length > text.size())
            return false;
        // The mask keeps the lead byte's payload bits. For 0xE2 0x82 0xAC the length is 3 and the
        // mask 0x0F, which leaves 2; adding six bits from each following byte gives 0x82 and then
        // 0x20AC.
        uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code that needs each length, indexed by length. The pair 0xC0 0x80 decodes
        // to 0, which is below 0x80, so it is refused as overlong.
        static constexpr uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < minimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

AppError reader_error(std::string text) { return AppError::message(std::move(text)); }

// The ordered type keeps keys as they are inserted, so the order of the assignments below is the
// order in the written text and should stay that of record_keys.
template <typename J>
Result<J> build_json(AgentInfo const& info)
{
    auto path_value = [](std::optional<std::filesystem::path> const& path) -> Result<J> {
        if (!path)
            return J(nullptr);
        // A path is checked here because the serializers dump with the replace handler, which
        // would otherwise quietly write a different path. One bad path fails the whole record.
        if (!is_valid_utf8(path->native()))
            return reader_error("path contains invalid UTF-8 characters");
        return J(path->native());
    };
    auto text_value = [](std::optional<std::string> const& text) { return text ? J(*text) : J(nullptr); };

    J state = J::object();
    state["type"] = state_names[static_cast<size_t>(info.state.kind)];
    // Only an error carries a message: {"type":"Idle"}, but {"type":"Error","message":"boom"}.
    if (info.state.kind == AgentState::Kind::Error)
        state["message"] = info.state.message;

    J record = J::object();
    record["id"] = info.id;
    record["name"] = info.name;
    record["state"] = std::move(state);
    record["agent_type"] = agent_type_name(info.agent_type);
    record["workspace_path"] = TRY(path_value(info.workspace_path));
    record["worktree_path"] = TRY(path_value(info.worktree_path));
    record["started_at"] = format_rfc3339(info.started_at);
    record["files_changed"] = info.files_changed;
    record["source_branch"] = text_value(info.source_branch);
    record["worktree_branch"] = text_value(info.worktree_branch);
    record["git_status"] = git_status_name(info.git_status);
    record["commit_hash"] = text_value(info.commit_hash);
    record["pr_url"] = text_value(info.pr_url);
    record["pre_merge_hash"] = text_value(info.pre_merge_hash);
    // An absent value is written as null, not left out, so a record has all fifteen keys.
    record["merge_timestamp"] = info.merge_timestamp ? J(*info.merge_timestamp) : J(nullptr);
    return record;
}

template <size_t N>
std::string expected_list(std::array<std::string_view, N> const& names)
{
    std::string text;
    for (size_t i = 0; i < N; ++i) {
        // Two names read "`ClaudeCode` or `Codex`"; a longer list has commas throughout.
        if (i > 0)
            text += i + 1 == N && N == 2 ? " or " : ", ";
        text += "`" + std::string(names[i]) + "`";
    }
    return text;
}

// The match is exact and case-sensitive. The result is an index that the caller casts to the enum
// belonging to the same table.
template <size_t N>
Result<size_t> read_variant(Json const& value, std::array<std::string_view, N> const& names)
{
    if (!value.is_string())
        return reader_error(describe_unexpected(value, "a variant name"));
    auto text = value.get<std::string>();
    for (size_t i = 0; i < N; ++i)
        if (names[i] == text)
            return i;
    return reader_error("unknown variant `" + shown_argument(text) + "`, expected " + (N > 2 ? "one of " : "") + expected_list(names));
}

Result<std::string> read_text(Json const& value)
{
    if (!value.is_string())
        return reader_error(describe_unexpected(value, "a string"));
    return value.get<std::string>();
}

Result<std::optional<std::string>> read_optional_text(Json const& value)
{
    if (value.is_null())
        return std::optional<std::string>();
    return std::optional<std::string>(TRY(read_text(value)));
}

Result<uint64_t> read_u64(Json const& value)
{
    // Parsed non-negative integers are stored as unsigned, so from parsed text the second test
    // catches negatives such as -1. A number like 1.0 is a float and falls through to the last
    // error.
    if (value.is_number_unsigned())
        return value.get<uint64_t>();
    if (value.is_number_integer())
        return reader_error("invalid value: integer `" + dump_json(value) + "`, expected u64");
    return reader_error(describe_unexpected(value, "u64"));
}

Result<AgentState> read_state(Json const& value)
{
    Json object = value;
    // The positional form is rewritten as an object: ["Error","boom"] becomes type "Error" with
    // message "boom". An empty array yields no type and fails below as a missing field.
    if (value.is_array()) {
        object = Json::object();
        if (value.size() > 0)
            object["type"] = value[0];
        if (value.size() > 1)
            object["message"] = value[1];
    }
    if (!object.is_object())
        return reader_error(describe_unexpected(value, "adjacently tagged enum AgentState"));
    auto type = object.find("type");
    if (type == object.end())
        return reader_error("missing field `type`");
    auto kind = static_cast<AgentState::Kind>(TRY(read_variant(*type, state_names)));
    // A message given beside Init or Idle is not looked at.
    if (kind != AgentState::Kind::Error)
        return AgentState {kind, {}};
    auto message = object.find("message");
    if (message == object.end())
        return reader_error("missing field `message`");
    return AgentState::error(TRY(read_text(*message)));
}

}

std::string_view agent_type_name(AgentType type) { return agent_type_names[static_cast<size_t>(type)]; }
std::string_view git_status_name(GitStatus status) { return git_status_names[static_cast<size_t>(status)]; }

// This takes more spellings than the record reader: "codex" is accepted here, while read_variant()
// wants "Codex". Case still counts, so "CODEX" gives nothing.
std::optional<AgentType> parse_agent_type(std::string_view text)
{
    if (text == "claude" || text == "ClaudeCode" || text == "claude_code")
        return AgentType::ClaudeCode;
    if (text == "codex" || text == "Codex")
        return AgentType::Codex;
    return std::nullopt;
}

Result<OrderedJson> agent_info_to_ordered_json(AgentInfo const& info) { return build_json<OrderedJson>(info); }
Result<Json> agent_info_to_json(AgentInfo const& info) { return build_json<Json>(info); }

Result<std::string> serialize_agent_info(AgentInfo const& info)
{
    auto record = TRY(agent_info_to_ordered_json(info));
    // An indent of -1 puts everything on one line. The replace handler substitutes U+FFFD for
    // invalid UTF-8 in members such as the name, where the default handler would throw.
    return record.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<std::string> serialize_agent_info_pretty(AgentInfo const& info, int indent_level)
{
    auto record = TRY(agent_info_to_ordered_json(info));
    auto text = record.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
    // One level is two spaces, the same step as the dump's own indent; the first line is left for
    // the caller to place.
    if (indent_level <= 0)
        return text;
    // Every line after the first moves right by the enclosing document's indentation.
    std::string shift(static_cast<size_t>(indent_level) * 2, ' ');
    std::string shifted;
    shifted.reserve(text.size() + 64 * shift.size());
    for (char c : text) {
        shifted += c;
        // Line feeds inside string values are dumped as escapes, so a raw one here is a break
        // between lines and the shift cannot alter a value.
        if (c == '\n')
            shifted += shift;
    }
    return shifted;
}

Result<Json> agent_info_response(AgentInfo info) { return agent_info_to_json(info); }

Result<AgentInfo> agent_info_from_json(Json const& value)
{
    // The copy lets the array form be rewritten as an object, so that one set of readers below
    // serves both forms.
    Json object = value;
    if (value.is_array()) {
        // Only too many elements are refused here. A shorter array just lacks its last keys: eight
        // elements reach files_changed, the last required one, while seven fail on it as a missing
        // field.
        if (value.size() > record_keys.size())
            return reader_error("invalid length " + std::to_string(value.size()) + ", expected struct AgentInfo with 15 elements");
        object = Json::object();
        for (size_t i = 0; i < value.size(); ++i)
            object[std::string(record_keys[i])] = value[i];
    }
    if (!object.is_object())
        return reader_error(describe_unexpected(value, "struct AgentInfo"));

    AgentInfo info;
    // The pointer leads into object, which must not change while the readers below use it.
    auto member = [&](std::string_view key) -> Json const* {
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    };
    auto required = [&](std::string_view key) -> Result<Json const*> {
        auto const* found = member(key);
        if (!found)
            return reader_error("missing field `" + std::string(key) + "`");
        return found;
    };
    auto optional_path = [&](std::string_view key) -> Result<std::optional<std::filesystem::path>> {
        auto const* found = member(key);
        // A missing key and a null both mean no path.
        if (!found || found->is_null())
            return std::optional<std::filesystem::path>();
        return std::optional<std::filesystem::path>(TRY(read_text(*found)));
    };
    auto optional_text = [&](std::string_view key) -> Result<std::optional<std::string>> {
        auto const* found = member(key);
        if (!found)
            return std::optional<std::string>();
        return read_optional_text(*found);
    };

    // The members are read in record order, which decides the error reported when several are bad.
    // Keys that are not asked for are ignored.
    info.id = TRY(read_text(*TRY(required("id"))));
    info.name = TRY(read_text(*TRY(required("name"))));
    info.state = TRY(read_state(*TRY(required("state"))));
    // Without this key the member keeps its AgentInfo default, and git_status below works alike. A
    // null is an error for both, since read_variant() wants a string.
    if (auto const* type = member("agent_type"))
        info.agent_type = static_cast<AgentType>(TRY(read_variant(*type, agent_type_names)));
    info.workspace_path = TRY(optional_path("workspace_path"));
    info.worktree_path = TRY(optional_path("worktree_path"));
    auto started_text = TRY(read_text(*TRY(required("started_at"))));
    auto started = parse_rfc3339(started_text);
    if (!started)
        return reader_error("input contains invalid characters: `" + started_text + "`");
    info.started_at = *started;
    info.files_changed = TRY(read_u64(*TRY(required("files_changed"))));
    info.source_branch = TRY(optional_text("source_branch"));
    info.worktree_branch = TRY(optional_text("worktree_branch"));
    if (auto const* status = member("git_status"))
        info.git_status = static_cast<GitStatus>(TRY(read_variant(*status, git_status_names)));
    info.commit_hash = TRY(optional_text("commit_hash"));
    info.pr_url = TRY(optional_text("pr_url"));
    info.pre_merge_hash = TRY(optional_text("pre_merge_hash"));
    // Null is sorted out before the read because read_u64() would refuse it.
    if (auto const* merged = member("merge_timestamp"); merged && !merged->is_null())
        info.merge_timestamp = TRY(read_u64(*merged));
    return info;
}

Result<AgentInfo> deserialize_agent_info(std::string_view text)
{
    // Json keeps only the last of two equal keys, so keys given twice in the record or in its
    // state are found while parsing.
    struct Level {
        std::set<std::string> keys;
        std::string name; // the key this object is the value of
    };
    std::vector<Level> levels;
    std::string last_key;
    std::optional<std::string> duplicate;
    auto callback = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            // The parser reports a key before its value, so last_key names the object now opening;
            // the outermost one has no name.
            levels.push_back({{}, levels.empty() ? std::string() : last_key});
            break;
        case Json::parse_event_t::object_end:
            if (!levels.empty())
                levels.pop_back();
            break;
        case Json::parse_event_t::key: {
            last_key = parsed.get<std::string>();
            // Depth 1 is the record, and depth 2 under "state" is its state; repeats elsewhere are
            // not reported. In {"id":"a","id":"b"} the second insert fails and "id" is noted. Only
            // the first repeat is kept for the message.
            bool checked = levels.size() == 1 || (levels.size() == 2 && levels.back().name == "state");
            if (checked && !levels.back().keys.insert(last_key).second && !duplicate)
                duplicate = last_key;
            break;
        }
        default:
            break;
        }
        // Returning false would drop the value from the parsed result; this callback only watches.
        return true;
    };
    // The final false turns exceptions off, so malformed text comes back as a discarded value.
    // That is tested before the duplicate, so broken text with a repeated key is reported as
    // invalid JSON.
    Json value = Json::parse(text.begin(), text.end(), callback, false);
    if (value.is_discarded())
        return reader_error("invalid JSON");
    if (duplicate)
        return reader_error("duplicate field `" + *duplicate + "`");
    return agent_info_from_json(value);
}

}
