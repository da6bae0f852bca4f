#pragma once
// Turns git's error output into the AppError kind that names the cause. The one place where git's
// stderr becomes a kind; callers test the kinds and show their texts.

#include "base/app_error.h"

#include <string>
#include <string_view>

namespace vorn {

// Never fails. The matched kinds carry the text unchanged (not trimmed, not lower-cased); a text
// that matches no rule gives SpawnFailed carrying "Git error: " and the text.
AppError classify_git_error(std::string_view error_text);

// The text lower-cased as the full Unicode mapping would, as far as it can affect a search for
// ASCII words: ASCII letters, KELVIN SIGN (which becomes "k") and LATIN CAPITAL LETTER I WITH DOT
// ABOVE (which becomes "i" and a combining dot). Other characters stay as they are.
std::string lower_case_for_search(std::string_view text);

}
