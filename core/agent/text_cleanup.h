#pragma once
// Small text helpers for the replies of agent programs.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

// Removes Unicode white space (as Unicode's White_Space property lists it) at both ends.
std::string_view trim_unicode(std::string_view text);

// The first count code points of UTF-8 text (all of it when shorter); never cuts a character.
std::string_view first_code_points(std::string_view text, size_t count);

}
