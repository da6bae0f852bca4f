#pragma once
// The shape of every error text an answer carries to the page, whatever a command put into it.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

// Control characters other than line breaks and tabs written as escapes (git's several-line
// messages keep their lines), then cut after max_answer_error_characters characters with "…" after
// it.
constexpr size_t max_answer_error_characters = 1500;
std::string answer_error_text(std::string_view text);

}
