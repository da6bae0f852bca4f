#pragma once

#include <string>

namespace vorn {

// The length of a UUID's text.
constexpr size_t uuid_text_length = 36;

// A version-4 UUID from the operating system's random source: 36 characters, lower-case hex in
// groups of 8-4-4-4-12.
std::string new_uuid_v4();

// True when text has exactly that form (version nibble 4, variant 8-b).
bool is_uuid_v4(std::string_view text);

}
