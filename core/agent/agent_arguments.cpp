/*
 * Checks texts before they become program arguments and reports a refused one as an AppError.
 */
#include "agent/agent_arguments.h"

#include <algorithm>

namespace vorn {

Result<void> check_argument_text(std::string_view text, std::string_view what)
{
    // The search covers the view's full length, so it also finds a NUL in the middle.
    if (text.find('\0') == std::string_view::npos)
        return {};
    return AppError::message(std::string(what) + " cannot contain a NUL character");
}

Result<void> validate_session_id(std::string_view session_id)
{
    auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    };
    // The empty test comes first because front() needs a character: "S1" passes, "-x" does not.
    bool valid = !session_id.empty() && session_id.size() <= 128 && session_id.front() != '-'
        && std::all_of(session_id.begin(), session_id.end(), allowed);
    if (valid)
        return {};
    return AppError::message("Invalid session id \"" + std::string(session_id)
        + "\": a session id is 1 to 128 letters, digits, '-' and '_', not beginning with '-'");
}

}
