#pragma once
// Small readers of git's text output, shared by every query: trimming, cutting into lines and
// tab-separated fields, and reading the numbers git prints.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The text without Unicode White_Space (line breaks included) at either end.
std::string_view trim_white_space(std::string_view text);

// Lines ending at "\n"; one "\r" before a line feed is dropped, and a final line feed does not make
// an extra empty line.
std::vector<std::string_view> split_lines(std::string_view text);

// The tab-separated fields of one line, as slices of it. Empty fields stay: two tabs in a row give
// an empty field, a final tab a trailing one, a line without tabs one field.
std::vector<std::string_view> split_fields(std::string_view line);

// Every piece between occurrences of separator, in order, empty pieces included.
std::vector<std::string_view> split_on(std::string_view text, std::string_view separator);

// A decimal number with an optional leading "+" that fits the type; nothing otherwise (empty text,
// other characters, a lone sign, out of range).
std::optional<uint64_t> parse_unsigned(std::string_view text);
std::optional<uint32_t> parse_unsigned32(std::string_view text);
// The same with an optional leading "-" as well.
std::optional<int64_t> parse_signed(std::string_view text);

}
