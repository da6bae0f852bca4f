#pragma once
// The JSON value used across the core. nlohmann-json is precompiled for the core's targets, so
// including it here costs little; nothing may let its exceptions escape: parse with
// parse_json(), write with dump_json().

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Parses text; nullopt when it is not valid JSON.
std::optional<Json> parse_json(std::string_view text);

// Compact (indent < 0) or indented JSON. Invalid UTF-8 in strings is replaced, never thrown.
std::string dump_json(Json const& value, int indent = -1);

// Typed reads of an object member that never throw: nullopt when absent or of another type.
std::optional<std::string> json_string(Json const& object, std::string_view key);
std::optional<bool> json_bool(Json const& object, std::string_view key);
std::optional<int64_t> json_int(Json const& object, std::string_view key);

}
