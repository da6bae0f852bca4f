#pragma once
// The one error type of the core: a kind and a detail text. shown() is what the page receives.

#include <string>
#include <string_view>

namespace vorn {

enum class ErrorKind {
    BinaryNotFound,
    PermissionDenied,
    SpawnFailed,
    InvalidPath,
    PipeBroken,
    NotGitRepo,
    WorktreeExists,
    DiskFull,
    GitLocked,
    DirtyWorktree,
    WorktreeGone,
    ChainPredecessorFailed,
    InvalidChainConfig,
    MergeConflict,
    NothingToCommit,
    PushRejected,
    ForgeNotAvailable,
    BranchNotFound,
    MergeInProgress,
    NoRemote,
    StaleSession,
    CorruptSession,
    // A text shown to the page exactly as it stands, with no prefix: the fixed command texts such
    // as "Agent {} not found" and the argument reader's "invalid args ..." texts.
    Message,
};

struct AppError {
    ErrorKind kind = ErrorKind::SpawnFailed;
    std::string detail;

    // The kind's fixed prefix followed by the detail; the only text that reaches the page.
    std::string shown() const;
    // Kind name and the detail as a quoted, escaped literal: NoRemote("text").
    std::string diagnostic() const;

    // Maps an errno value of a failed program start as the platform notes say: not found,
    // permission denied, else spawn failed; the detail is strerror's text plus " (os error N)".
    // The crash guard's file operations answer this way too.
    static AppError from_errno(int error_number);
    // A system call that failed on a path: the detail names both, "{call} {path}: " followed by
    // os_error_text. The kind fits the errno value: InvalidPath where the path leads nowhere
    // (ENOENT, ENOTDIR, EISDIR, ELOOP, ENAMETOOLONG, EEXIST), PermissionDenied (EACCES, EPERM,
    // EROFS), DiskFull (ENOSPC, EDQUOT), else Message.
    static AppError from_system_call(std::string_view call, std::string_view path, int error_number);
    static AppError message(std::string text) { return {ErrorKind::Message, std::move(text)}; }
};

std::string_view kind_prefix(ErrorKind kind);
std::string_view kind_name(ErrorKind kind);

// A text from outside (an argument of a call) as an error text repeats it: control characters
// written as escapes (\n, \t, \u{1b}), and cut after max_characters characters with "…" after
// it, so a megabyte of input never makes a megabyte of error text.
constexpr size_t shown_argument_characters = 100;
std::string shown_argument(std::string_view text, size_t max_characters = shown_argument_characters);

// A path from outside as error texts repeat it: like shown_argument, but long enough for any real
// path (1000 characters).
constexpr size_t shown_path_characters = 1000;
std::string shown_path(std::string_view path);

// The first max_characters characters (UTF-8 sequences) of text, never half of one.
std::string_view leading_characters(std::string_view text, size_t max_characters);

// What follows a text that was cut.
constexpr std::string_view ellipsis = "\u2026";

// strerror's text plus " (os error N)", the form every operating-system failure detail takes.
std::string os_error_text(int error_number);

}
