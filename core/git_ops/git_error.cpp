/*
 * Names the cause of a git failure and makes the arguments that git echoes readable.
 * classify_git_error tests a lower-cased copy against ordered word rules but hands on the text it
 * was given. with_arguments_shown goes through the arguments of the run and replaces both forms in
 * which git may repeat them. The two meet in the runner, where run_in_folder rewrites stderr
 * before the callers classify it.
 */
#include "git_ops/git_error.h"

#include <array>
#include <initializer_list>
#include <optional>

namespace vorn {

std::string lower_case_for_search(std::string_view text)
{
    std::string lower;
    lower.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            lower += static_cast<char>(c - 'A' + 'a');
        } else if (text.substr(i, 3) == "\xE2\x84\xAA") { // U+212A KELVIN SIGN
            lower += 'k';
            // Skips two of the character's three bytes; the loop's own step passes the third.
            // Three bytes became one, so positions in the result do not fit the input.
            i += 2;
        } else if (text.substr(i, 2) == "\xC4\xB0") { // U+0130
            lower += "i\xCC\x87";
            i += 1;
        } else {
            lower += c;
        }
    }
    return lower;
}

namespace {

bool contains_any(std::string_view haystack, std::initializer_list<std::string_view> needles)
{
    for (auto needle : needles)
        if (haystack.find(needle) != std::string_view::npos)
            return true;
    return false;
}

}

AppError classify_git_error(std::string_view error_text)
{
    std::string const lower = lower_case_for_search(error_text);
    std::string_view const text = lower;
    auto kind_for = [&]() -> std::optional<ErrorKind> {
        // The order matters: the first rule that holds names the cause.
        if (contains_any(text, {"is locked", "index.lock"}))
            return ErrorKind::GitLocked;
        if (contains_any(text, {"no space left"}))
            return ErrorKind::DiskFull;
        if (contains_any(text, {"not a git repository"}))
            return ErrorKind::NotGitRepo;
        // A text like "CONFLICT (modify/delete): ... cannot merge" holds neither full phrase, so
        // the two words apart from each other count as well.
        if (contains_any(text, {"merge conflict", "automatic merge failed"})
            || (contains_any(text, {"conflict"}) && contains_any(text, {"merge"})))
            return ErrorKind::MergeConflict;
        if (contains_any(text, {"nothing to commit", "nothing added to commit"}))
            return ErrorKind::NothingToCommit;
        if (contains_any(text, {"rejected", "non-fast-forward"}))
            return ErrorKind::PushRejected;
        if (contains_any(text, {"does not exist", "unknown revision", "bad revision"}))
            return ErrorKind::BranchNotFound;
        if (contains_any(text, {"already merging", "merge in progress"}))
            return ErrorKind::MergeInProgress;
        if (contains_any(text, {"no configured remote", "no such remote"}))
            return ErrorKind::NoRemote;
        if (contains_any(text, {"dirty", "uncommitted changes", "overwritten by merge"}))
            return ErrorKind::DirtyWorktree;
        return std::nullopt;
    };
    if (auto kind = kind_for())
        return AppError {*kind, std::string(error_text)};
    return AppError {ErrorKind::SpawnFailed, "Git error: " + std::string(error_text)};
}

namespace {

// The argument as git's error reports write it: control characters other than tab and line feed
// become "?".
std::string sanitized_as_git_reports(std::string_view argument)
{
    std::string text(argument);
    for (char& c : text) {
        // A plain char may be signed; 0xE2 would then be negative, count as below 0x20 and turn
        // UTF-8 letters into "?".
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 || byte == 0x7f) && c != '\t' && c != '\n')
            c = '?';
    }
    return text;
}

// Replaces each run of text that repeats form (all of it, or as much of it as the text holds
// once its first max_characters characters match) with shown.
void replace_repeats(std::string& text, std::string_view form, size_t max_characters, std::string_view shown)
{
    auto const key = leading_characters(form, max_characters);
    // find() reports an empty key at every position.
    if (key.empty())
        return;
    // The search goes on behind shown, because a cut text begins with the key itself and would be
    // found again without end.
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + shown.size())) {
        size_t end = at + key.size();
        // Takes in what follows the key for as long as it matches form, so a message that stops
        // after 150 of an argument's 207 characters leaves no remainder behind.
        while (end < text.size() && end - at < form.size() && text[end] == form[end - at])
            ++end;
        text.replace(at, end - at, shown);
    }
}

}

std::string with_arguments_shown(std::string_view git_text, std::vector<std::string> const& arguments)
{
    std::string text(git_text);
    bool paths = false;
    for (auto const& argument : arguments) {
        // Only the first "--" separates; a later one is a path of that name.
        if (argument == "--" && !paths) {
            paths = true;
            continue;
        }
        size_t const max_characters = paths || argument.starts_with('/') ? shown_path_characters : shown_argument_characters;
        auto const shown = shown_argument(argument, max_characters);
        if (shown == argument)
            continue;
        replace_repeats(text, argument, max_characters, shown);
        auto const sanitized = sanitized_as_git_reports(argument);
        // A second pass with the same form would find the key inside the text just written and add
        // a second ellipsis.
        if (sanitized != argument)
            replace_repeats(text, sanitized, max_characters, shown);
    }
    return text;
}

}
