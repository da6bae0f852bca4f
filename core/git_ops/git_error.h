#pragma once
// Turns git's error output into the AppError kind that names the cause. The one place where git's
// stderr becomes a kind; callers test the kinds and show their texts.

#include "base/app_error.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Never fails. The matched kinds carry the text unchanged (not trimmed, not lower-cased); a text
// that matches no rule gives SpawnFailed carrying "Git error: " and the text.
AppError classify_git_error(std::string_view error_text);

// The text lower-cased as the full Unicode mapping would, as far as it can affect a search for
// ASCII words: ASCII letters, KELVIN SIGN (which becomes "k") and LATIN CAPITAL LETTER I WITH DOT
// ABOVE (which becomes "i" and a combining dot). Other characters stay as they are.
std::string lower_case_for_search(std::string_view text);

// git's error text with each argument of the run that it repeats written as error texts repeat
// an argument: cut to a readable length (paths, the arguments after "--" or starting with "/",
// to shown_path's length; others to shown_argument's) and with control characters escaped. git
// repeats an argument as given, or with control characters other than tab and line feed turned
// into "?", and cuts a long message short; each of these forms is found. Arguments that are
// short and plain are left as git wrote them.
std::string with_arguments_shown(std::string_view git_text, std::vector<std::string> const& arguments);

}
