#pragma once
// Texts that reach an agent program as command-line arguments (instructions, prompts, resume ids)
// come from the page or a saved session; none of them may turn into an option of the program.

#include "base/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// A plain text naming `what` when the text holds a NUL character, which no argument can carry
// (it would silently cut the text short).
Result<void> check_argument_text(std::string_view text, std::string_view what);

// A resume session id is 1 to 128 letters, digits, '-' and '_', and does not begin with '-'.
Result<void> validate_session_id(std::string_view session_id);

// Whether a prompt must follow "--" to be read as the prompt rather than as an option.
inline bool prompt_needs_separator(std::string_view prompt) { return prompt.starts_with('-'); }

}
