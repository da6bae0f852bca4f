#pragma once
// Pull requests on the code host ("forge") of a repository's remote, through the host's own
// command-line program: GitHub through gh, GitLab through glab (a merge request there). Both run
// in the repository folder as remote runs (see RemoteRun), with LC_ALL=C and no colour. A missing
// program is told by the start of the creation itself, without a probe that would cost as much.

#include "base/json.h"
#include "base/result.h"
#include "git_ops/git_runner.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

struct PrResult {
    bool success = true;
    std::optional<std::string> url;
    std::optional<uint32_t> number; // none only when an existing pull request was looked up
    std::optional<std::string> title;
    std::optional<std::string> error;
};

// {success, url, number, title, error} in that order, absent members as null.
Json to_json(PrResult const& result);

struct PullRequestRequest {
    std::filesystem::path repository;
    std::string head;
    std::string base;
    std::string title;
    std::string body;
    std::chrono::milliseconds time_limit = remote_operation_time_limit;
};

class ForgeProvider {
public:
    virtual ~ForgeProvider() = default;
    // Opens the pull request; blocks until the program has ended (or its time limit passed).
    virtual Result<PrResult> create_pull_request(PullRequestRequest const& request) const = 0;
    virtual std::string_view name() const = 0;
};

class GitHubForge final : public ForgeProvider {
public:
    Result<PrResult> create_pull_request(PullRequestRequest const& request) const override;
    std::string_view name() const override { return "GitHub"; }
};

class GitLabForge final : public ForgeProvider {
public:
    Result<PrResult> create_pull_request(PullRequestRequest const& request) const override;
    std::string_view name() const override { return "GitLab"; }
};

// The forge of the repository's default remote, judged by its address as git resolves it (its
// "insteadOf" rewrites applied), lower-cased: GitHub's host first, then GitLab's host or any
// "gitlab." host; nothing for other hosts, no remote, or a failing git.
ForgeProvider const* detect_forge(std::filesystem::path const& repository);

// The forge a remote address belongs to; nothing for other hosts.
ForgeProvider const* forge_for_address(std::string_view address);

// The plain text of a repository that no supported forge holds.
inline constexpr std::string_view no_forge_text = "No supported forge detected. PR creation requires GitHub (gh) or GitLab (glab).";

// detect_forge, or the plain no_forge_text when no supported forge holds the repository. Asked
// before anything is pushed for a pull request, so that a repository no forge holds is left as
// it was.
Result<ForgeProvider const*> require_forge(std::filesystem::path const& repository);

// The number after the last "/" of a pull request's address; 0 when it does not read as one.
uint32_t pull_request_number(std::string_view url);

// The last line of a trimmed text (the whole text when that line is empty).
std::string last_line(std::string_view trimmed_text);

}
