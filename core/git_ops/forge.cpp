#include "git_ops/forge.h"

#include "git_ops/default_branch.h"
#include "git_ops/git_text.h"

#include <algorithm>
#include <vector>

namespace vorn {

namespace {

constexpr std::string_view github_host = "github.com";
constexpr std::string_view gitlab_host = "gitlab.com";
constexpr std::string_view gh_site = "https://cli.github.com";
constexpr std::string_view glab_site = "https://gitlab.com/gitlab-org/cli";

GitHubForge const github_forge;
GitLabForge const gitlab_forge;

// Runs a forge program in the repository as a remote run: no prompt, no terminal, LC_ALL=C, no
// colour, and stopped after the request's time limit.
Result<ProcessOutput> run_forge(std::string const& program, std::vector<std::string> arguments,
    PullRequestRequest const& request, std::string const& operation)
{
    ProcessSpec spec;
    spec.program = program;
    spec.arguments = std::move(arguments);
    spec.working_directory = request.repository;
    spec.environment = {{"LC_ALL", "C"}, {"LANGUAGE", std::nullopt}, {"NO_COLOR", "1"}, {"CLICOLOR", "0"}};
    make_unattended(spec, request.time_limit);
    auto output = run_process(spec);
    if (output && output->timed_out)
        return remote_timed_out(RemoteRun {operation, request.time_limit});
    return output;
}

AppError start_failure(std::string_view program, AppError const& error)
{
    // run_process names the program before a not-found text; the other texts are the system's.
    std::string detail = error.detail;
    std::string prefix = std::string(program) + ": ";
    if (detail.starts_with(prefix))
        detail.erase(0, prefix.size());
    return AppError {ErrorKind::ForgeNotAvailable, "Failed to run " + std::string(program) + ": " + detail};
}

// Why a forge program's run did not happen: not installed (with where to get it), a time limit
// (already worded), or another start failure.
AppError forge_start_failure(std::string_view program, std::string_view site, AppError const& error)
{
    if (error.kind == ErrorKind::Message)
        return error;
    if (error.kind == ErrorKind::BinaryNotFound)
        return AppError {ErrorKind::ForgeNotAvailable,
            std::string(program) + " CLI is not installed. Install it from " + std::string(site)};
    return start_failure(program, error);
}

std::string ascii_lower(std::string_view text)
{
    // The host names looked for are ASCII, and no other character lower-cases to the ASCII letters
    // they hold, so lower-casing ASCII finds exactly what full Unicode lower-casing would.
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return lowered;
}

PrResult created(std::string url, std::string const& title)
{
    PrResult result;
    result.number = pull_request_number(url);
    result.url = std::move(url);
    result.title = title;
    return result;
}

}

Json to_json(PrResult const& result)
{
    auto optional = [](auto const& value) { return value ? Json(*value) : Json(nullptr); };
    return Json {
        {"success", result.success},
        {"url", optional(result.url)},
        {"number", optional(result.number)},
        {"title", optional(result.title)},
        {"error", optional(result.error)},
    };
}

uint32_t pull_request_number(std::string_view url)
{
    auto slash = url.rfind('/');
    auto segment = slash == std::string_view::npos ? url : url.substr(slash + 1);
    return parse_unsigned32(segment).value_or(0);
}

std::string last_line(std::string_view trimmed_text)
{
    auto lines = split_lines(trimmed_text);
    if (lines.empty() || lines.back().empty())
        return std::string(trimmed_text);
    return std::string(lines.back());
}

ForgeProvider const* forge_for_address(std::string_view address)
{
    auto lowered = ascii_lower(address);
    if (lowered.find(github_host) != std::string::npos)
        return &github_forge;
    if (lowered.find(gitlab_host) != std::string::npos || lowered.find("gitlab.") != std::string::npos)
        return &gitlab_forge;
    return nullptr;
}

ForgeProvider const* detect_forge(std::filesystem::path const& repository)
{
    auto remote = default_remote(repository);
    if (!remote || !check_remote_argument(*remote))
        return nullptr;
    auto address = run_git(repository, {"remote", "get-url", *remote});
    if (!address)
        return nullptr;
    return forge_for_address(*address);
}

Result<PrResult> GitHubForge::create_pull_request(PullRequestRequest const& request) const
{
    // No "--version" probe first: a program start costs as much as the request itself, and a
    // missing program shows in the start of the real call.
    auto create = run_forge("gh",
        {"pr", "create", "--base", request.base, "--head", request.head, "--title", request.title, "--body", request.body},
        request, "gh pr create");
    if (!create)
        return forge_start_failure("gh", gh_site, create.error());
    if (create->exit_code == 0)
        return created(trimmed(create->stdout_text), request.title);

    if (create->stderr_text.find("already exists") != std::string::npos) {
        // Looked up by the head branch: the branch checked out in the folder may be another one.
        auto view = run_forge("gh", {"pr", "view", request.head, "--json", "url,number", "-q", ".url"}, request,
            "gh pr view");
        if (view && view->exit_code == 0) {
            PrResult result;
            result.url = trimmed(view->stdout_text);
            result.title = request.title;
            return result;
        }
    }
    return AppError {ErrorKind::SpawnFailed, "gh pr create failed: " + create->stderr_text};
}

Result<PrResult> GitLabForge::create_pull_request(PullRequestRequest const& request) const
{
    auto create = run_forge("glab",
        {"mr", "create", "--target-branch", request.base, "--source-branch", request.head, "--title", request.title,
            "--description", request.body, "--no-editor"},
        request, "glab mr create");
    if (!create)
        return forge_start_failure("glab", glab_site, create.error());
    if (create->exit_code != 0)
        return AppError {ErrorKind::SpawnFailed, "glab mr create failed: " + create->stderr_text};
    return created(last_line(trimmed(create->stdout_text)), request.title);
}

Result<ForgeProvider const*> require_forge(std::filesystem::path const& repository)
{
    auto const* forge = detect_forge(repository);
    if (!forge)
        return AppError::message(std::string(no_forge_text));
    return forge;
}

}
