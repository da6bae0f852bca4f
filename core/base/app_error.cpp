/*
 * Turns failures into an AppError and renders it as text. The factories choose a kind from an
 * errno value and build the detail; shown() and diagnostic() then combine that detail with the
 * kind's entry in one table. Text from outside goes through a shared path that cuts it by
 * characters first and escapes control characters afterwards.
 */
#include "base/app_error.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vorn {

namespace {

struct KindText {
    std::string_view name;
    std::string_view prefix;
};

// Indexed by the numeric value of ErrorKind, so the rows must keep the enum's order. A kind added
// in the middle of the enum needs its row at the same place, or every later kind gets a
// neighbour's text.
constexpr std::array<KindText, 23> kind_texts {{
    {"BinaryNotFound", "Agent binary not found: "},
    {"PermissionDenied", "Permission denied: "},
    {"SpawnFailed", "Failed to spawn agent process: "},
    {"InvalidPath", "Invalid path: "},
    {"PipeBroken", "Pipe broken to agent process: "},
    {"NotGitRepo", "Not a git repository: "},
    {"WorktreeExists", "Worktree already exists: "},
    {"DiskFull", "Disk full: "},
    {"GitLocked", "Git index locked: "},
    {"DirtyWorktree", "Worktree has uncommitted changes: "},
    {"WorktreeGone", "Worktree directory missing: "},
    {"ChainPredecessorFailed", "Chain predecessor failed: "},
    {"InvalidChainConfig", "Invalid chain configuration: "},
    {"MergeConflict", "Merge conflict: "},
    {"NothingToCommit", "Nothing to commit: "},
    {"PushRejected", "Push rejected: "},
    {"ForgeNotAvailable", "Forge CLI not available: "},
    {"BranchNotFound", "Branch not found: "},
    {"MergeInProgress", "Merge already in progress: "},
    {"NoRemote", "No remote configured: "},
    {"StaleSession", "Session data is stale: "},
    {"CorruptSession", "Corrupt session data: "},
    {"Message", ""},
}};

}

std::string_view kind_prefix(ErrorKind kind) { return kind_texts[static_cast<size_t>(kind)].prefix; }
std::string_view kind_name(ErrorKind kind) { return kind_texts[static_cast<size_t>(kind)].name; }

std::string AppError::shown() const
{
    std::string text(kind_prefix(kind));
    text += detail;
    return text;
}

namespace {

// Appends text with its control characters written as escapes (\n, \r, \t, \u{1b}); with
// quoting, '"' and '\' are escaped too.
void append_escaped(std::string& into, std::string_view text, bool quoting)
{
    // Read as unsigned so that UTF-8 bytes from 0x80 up are not taken for negative values below
    // 0x20; they pass through unchanged.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            into += quoting ? "\\\"" : "\"";
            break;
        case '\\':
            into += quoting ? "\\\\" : "\\";
            break;
        case '\n':
            into += "\\n";
            break;
        case '\r':
            into += "\\r";
            break;
        case '\t':
            into += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
                into += buffer;
            } else {
                into += static_cast<char>(c);
            }
        }
    }
}

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a new character.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}

std::string_view leading_characters(std::string_view text, size_t max_characters)
{
    // Characters are counted as UTF-8 sequences, so the cut never splits one.
    size_t characters = 0;
    size_t end = 0;
    for (; end < text.size(); ++end) {
        if (is_continuation_byte(text[end]))
            continue;
        // Tested only at the start of a character, so the last kept one retains all its bytes. For
        // "aéb" and a limit of 2, the loop counts "a" and "é", skips the second byte of "é" and
        // stops at "b" with end at 3.
        if (characters == max_characters)
            break;
        ++characters;
    }
    return text.substr(0, end);
}

std::string shown_argument(std::string_view text, size_t max_characters)
{
    auto kept = leading_characters(text, max_characters);
    std::string shown;
    append_escaped(shown, kept, false);
    if (kept.size() < text.size())
        shown += ellipsis;
    return shown;
}

std::string shown_path(std::string_view path) { return shown_argument(path, shown_path_characters); }

std::string AppError::diagnostic() const
{
    std::string text(kind_name(kind));
    text += "(\"";
    // Quotes and backslashes are escaped here because the detail stands between quotes; a bare one
    // would blur where it ends.
    append_escaped(text, detail, true);
    text += "\")";
    return text;
}

std::string os_error_text(int error_number)
{
    char buffer[256];
    // GNU strerror_r returns the message pointer, which may or may not be the buffer.
    char const* message = strerror_r(error_number, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

// ENOTDIR counts as not found as well, since a path that runs through a regular file leads to no
// program.
AppError AppError::from_errno(int error_number)
{
    ErrorKind kind = ErrorKind::SpawnFailed;
    if (error_number == ENOENT || error_number == ENOTDIR)
        kind = ErrorKind::BinaryNotFound;
    else if (error_number == EACCES || error_number == EPERM)
        kind = ErrorKind::PermissionDenied;
    return {kind, os_error_text(error_number)};
}

// For example, "open", "/a" and EACCES give PermissionDenied with the detail "open /a: Permission
// denied (os error 13)". The path is cut and escaped by shown_path, while the call name is
// inserted as given.
AppError AppError::from_system_call(std::string_view call, std::string_view path, int error_number)
{
    ErrorKind kind = ErrorKind::Message;
    switch (error_number) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EEXIST:
        kind = ErrorKind::InvalidPath;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        kind = ErrorKind::PermissionDenied;
        break;
    case ENOSPC:
    case EDQUOT:
        kind = ErrorKind::DiskFull;
        break;
    default:
        break;
    }
    std::string detail(call);
    detail += ' ';
    detail += shown_path(path);
    detail += ": ";
    detail += os_error_text(error_number);
    return {kind, std::move(detail)};
}

}
