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

    // Maps an errno value as the platform notes say: not found, permission denied, else spawn
    // failed; the detail is strerror's text plus " (os error N)".
    static AppError from_errno(int error_number);
    static AppError message(std::string text) { return {ErrorKind::Message, std::move(text)}; }
};

std::string_view kind_prefix(ErrorKind kind);
std::string_view kind_name(ErrorKind kind);

// strerror's text plus " (os error N)", the form every operating-system failure detail takes.
std::string os_error_text(int error_number);

}
