/*
 * Turns chain links into JSON and back. Reading works in two steps: members() checks the shape and
 * answers four pointers in declaration order, whether the record came as an object or an array,
 * and then each value is converted by the reader for its type. TRY leaves at the first failure, so
 * the error shown is that of the earliest bad step. The pointers refer into the caller's value,
 * which must outlive their use.
 */
#include "lifecycle/chain_link.h"

#include "platform/process.h"

#include <array>
#include <span>

namespace vorn {

namespace {

// Indexed by the value of ChainStatus in both directions, so the names must stay in the order of
// the enum, and a new status needs its name here at the same position.
constexpr std::array<std::string_view, 4> status_names {"Pending", "Triggered", "Skipped", "Failed"};

AppError read_error(std::string text) { return AppError::message(std::move(text)); }

// Joins names for an error text: two give "`a` or `b`", three give "`a`, `b` or `c`". The last one
// is told by i + 1 == size.
std::string expected_list(std::span<std::string_view const> names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? " or " : ", ";
        text += "`" + std::string(names[i]) + "`";
    }
    return text;
}

Result<ChainStatus> status_from_json(Json const& value)
{
    std::string name;
    if (value.is_string()) {
        name = value.get<std::string>();
    } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
        // The size check before this guarantees that begin() is the one entry, as in
        // {"Triggered":null}.
        name = value.begin().key();
    } else {
        return read_error("invalid type for `status`, expected a string");
    }
    // The match is exact, so "pending" is refused; the index found is the enum value.
    for (size_t i = 0; i < status_names.size(); ++i) {
        if (name == status_names[i])
            return static_cast<ChainStatus>(i);
    }
    return read_error("unknown variant `" + shown_argument(name) + "`, expected one of " + expected_list(status_names));
}

// Takes only the variant names that chain_link_to_json writes. The lower-case "codex" that
// define_chain accepts is an error here.
Result<AgentType> agent_type_from_json(Json const& value)
{
    if (!value.is_string())
        return read_error("invalid type for `agent_type`, expected a string");
    auto name = value.get<std::string>();
    if (name == "ClaudeCode")
        return AgentType::ClaudeCode;
    if (name == "Codex")
        return AgentType::Codex;
    static constexpr std::array<std::string_view, 2> names {"ClaudeCode", "Codex"};
    return read_error("unknown variant `" + shown_argument(name) + "`, expected " + expected_list(names));
}

// The key serves the error text only; the value was already picked by the caller.
Result<std::string> string_from_json(Json const& value, std::string_view key)
{
    if (!value.is_string())
        return read_error("invalid type for `" + std::string(key) + "`, expected a string");
    return value.get<std::string>();
}

// The four members of a record, found by key in an object or by position in an array.
Result<std::array<Json const*, 4>> members(Json const& value, std::array<std::string_view, 4> const& keys,
    std::string_view record)
{
    std::array<Json const*, 4> found {};
    if (value.is_array()) {
        // An array has no keys to tell its values apart, so a length other than four is refused,
        // whereas an object may hold extra keys.
        if (value.size() != keys.size())
            return read_error("invalid length " + std::to_string(value.size()) + ", expected " + std::string(record)
                + " with 4 elements");
        for (size_t i = 0; i < keys.size(); ++i)
            found[i] = &value[i];
        return found;
    }
    if (!value.is_object())
        return read_error("invalid type, expected " + std::string(record));
    // Keys are looked up in declaration order, so with several missing the first of them is named.
    for (size_t i = 0; i < keys.size(); ++i) {
        auto it = value.find(keys[i]);
        if (it == value.end())
            return read_error("missing field `" + std::string(keys[i]) + "`");
        found[i] = &*it;
    }
    return found;
}

}

std::string_view chain_status_name(ChainStatus status) { return status_names[static_cast<size_t>(status)]; }

Result<OrderedJson> chain_link_to_json(ChainLink const& link)
{
    auto workspace = link.successor_config.workspace.string();
    // Lossy decoding replaces invalid bytes, so the text comes back unchanged only if it was valid
    // UTF-8.
    if (decode_utf8_lossy(workspace) != workspace)
        return AppError::message("path contains invalid UTF-8 characters");
    // OrderedJson keeps insertion order: the order of these assignments is the order of the keys
    // in the output.
    OrderedJson config;
    config["workspace"] = workspace;
    config["instruction"] = link.successor_config.instruction;
    config["name"] = link.successor_config.name;
    config["agent_type"] = agent_type_name(link.successor_config.agent_type);
    OrderedJson json;
    json["chain_id"] = link.chain_id;
    json["predecessor_id"] = link.predecessor_id;
    json["successor_config"] = std::move(config);
    json["status"] = chain_status_name(link.status);
    return json;
}

Result<SuccessorConfig> successor_config_from_json(Json const& value)
{
    // The indexes below follow this key list; both have to change together.
    auto fields = TRY(members(value, {"workspace", "instruction", "name", "agent_type"}, "struct SuccessorConfig"));
    SuccessorConfig config;
    config.workspace = TRY(string_from_json(*fields[0], "workspace"));
    config.instruction = TRY(string_from_json(*fields[1], "instruction"));
    config.name = TRY(string_from_json(*fields[2], "name"));
    config.agent_type = TRY(agent_type_from_json(*fields[3]));
    return config;
}

Result<ChainLink> chain_link_from_json(Json const& value)
{
    auto fields = TRY(members(value, {"chain_id", "predecessor_id", "successor_config", "status"}, "struct ChainLink"));
    ChainLink link;
    link.chain_id = TRY(string_from_json(*fields[0], "chain_id"));
    link.predecessor_id = TRY(string_from_json(*fields[1], "predecessor_id"));
    // Read before the status, so an error inside the configuration is reported ahead of a bad
    // status.
    link.successor_config = TRY(successor_config_from_json(*fields[2]));
    link.status = TRY(status_from_json(*fields[3]));
    return link;
}

}
