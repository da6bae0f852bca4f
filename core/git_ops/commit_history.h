#pragma once
// The commits by which a workspace's HEAD and the remote copy of a target branch differ.

#include "base/json.h"
#include "base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct CommitInfo {
    std::string hash;
    std::string short_hash;
    std::string message; // the subject line
    std::string body;    // trimmed; empty when there is none
    std::string author;
    int64_t timestamp = 0; // committer time, seconds since 1970 UTC; 0 when it does not parse

    bool operator==(CommitInfo const&) const = default;
};

struct BranchCommits {
    std::vector<CommitInfo> ahead;  // on HEAD, not on the upstream, first parents, newest first
    std::vector<CommitInfo> behind; // the reverse
};

Json to_json(CommitInfo const& commit);
Json to_json(BranchCommits const& commits);

// The "--format=" argument of the log runs, which also pass "-z". Every field ends at a NUL byte,
// which git never prints inside a commit's texts (it cuts a message at one), so no subject or
// body can shift a field, whatever control characters it holds.
extern std::string const commit_log_format;

// The records of a log printed with commit_log_format and "-z", in order: six NUL-ended fields
// each; an incomplete last record is left out.
std::vector<CommitInfo> parse_commit_log(std::string_view log);

// Fetches quietly, then lists both sides against default remote "/" target (target given, else
// the default branch, else "main"). Fails with the remote lookup's error (NoRemote without a
// remote), with InvalidPath for a target that git would read as an option, or with the ahead
// log's error when both logs fail.
Result<BranchCommits> list_branch_commits(std::string const& workspace_path, std::optional<std::string> const& target_branch);

}
