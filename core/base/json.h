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

// Arrays and objects nested deeper than this are refused before anything parses them: whatever
// reads or writes a value walks it recursively, and a file or call a thousand levels deep must not
// be able to exhaust the stack.
constexpr size_t max_json_depth = 256;

// Parses text; nullopt when it is not valid JSON or nests deeper than max_json_depth.
std::optional<Json> parse_json(std::string_view text);

// How deeply the arrays and objects of a JSON text nest (0 for a bare value), counted on the text
// itself, brackets inside strings left out, so a text can be refused before it is parsed. Counting
// stops once limit is passed: the answer is then limit + 1.
size_t json_nesting_depth(std::string_view text, size_t limit);

// The text with every \u escape of a lone UTF-16 surrogate (a high one not followed by the escape
// of a low one, or a low one on its own) replaced by \ufffd, which the parser refuses otherwise.
// A script engine writes such escapes for text that holds half a character.
std::string replace_lone_surrogate_escapes(std::string_view text);

// Compact (indent < 0) or indented JSON. Invalid UTF-8 in strings is replaced, never thrown.
std::string dump_json(Json const& value, int indent = -1);

// Typed reads of an object member that never throw: nullopt when absent or of another type.
std::optional<std::string> json_string(Json const& object, std::string_view key);
std::optional<bool> json_bool(Json const& object, std::string_view key);
std::optional<int64_t> json_int(Json const& object, std::string_view key);

}
