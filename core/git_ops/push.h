#pragma once
// Pushing one branch of a folder to a remote and setting it as the branch's upstream. The push is
// a remote run (see RemoteRun): it cannot prompt and is stopped after its time limit.

#include "base/json.h"
#include "base/result.h"
#include "git_ops/git_runner.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace vorn {

struct PushResult {
    bool success = false; // git push exited with code 0
    std::string remote;
    std::string branch;
    std::optional<std::string> error; // git's trimmed stderr when the push failed
};

// {success, remote, branch, error} in that order; error null on success.
Json to_json(PushResult const& result);

// "git push -u <remote> refs/heads/<branch>:refs/heads/<branch>" in folder. The remote defaults to
// default_remote, the branch to the current one ("HEAD" on a detached head, pushed as it is, which
// git refuses). A push git ran and refused is a PushResult with success false; only a failure to
// pick the remote or branch, a branch name git does not accept as one, a remote that is not
// configured (see push_names.h), a git that cannot start or a push stopped by the time limit
// fail. Takes no lock: the callers decide.
Result<PushResult> push_with_upstream(std::filesystem::path const& folder, std::optional<std::string> branch,
    std::optional<std::string> remote, std::chrono::milliseconds time_limit = remote_operation_time_limit);

// The same push for the pull-request commands, where a refused push must not go on to open a
// pull request from a stale branch: PushRejected with git's text.
Result<void> push_for_pull_request(std::filesystem::path const& folder, std::string const& branch,
    std::chrono::milliseconds time_limit = remote_operation_time_limit);

}
