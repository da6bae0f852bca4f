#include "git_ops/git_runner.h"

#include "git_ops/git_error.h"
#include "git_ops/git_text.h"

#include <cstdlib>
#include <iterator>

namespace vorn {

GitArguments const git_settings {"-c", "core.quotePath=false"};
GitArguments const plain_diff_options {"--no-color", "--no-ext-diff", "--no-textconv"};

namespace {

// The subcommands whose output is a diff or a log that may hold one.
bool prints_diffs(std::string_view subcommand)
{
    return subcommand == "diff" || subcommand == "diff-tree" || subcommand == "diff-index"
        || subcommand == "diff-files" || subcommand == "log" || subcommand == "show";
}

ProcessSpec git_spec(std::filesystem::path const& folder, GitArguments arguments)
{
    ProcessSpec spec;
    spec.program = "git";
    spec.arguments = git_settings;
    if (!arguments.empty()) {
        bool diffs = prints_diffs(arguments.front());
        spec.arguments.push_back(std::move(arguments.front()));
        if (diffs)
            spec.arguments.insert(spec.arguments.end(), plain_diff_options.begin(), plain_diff_options.end());
        spec.arguments.insert(spec.arguments.end(), std::make_move_iterator(arguments.begin() + 1),
            std::make_move_iterator(arguments.end()));
    }
    spec.working_directory = folder;
    // No optional locks: the status we read to show changes never rewrites the index, so it
    // never holds the index's lock while the user's own git command needs it.
    spec.environment = {
        {"LC_ALL", "C"},
        {"LANGUAGE", std::nullopt},
        {"GIT_LITERAL_PATHSPECS", "1"},
        {"GIT_OPTIONAL_LOCKS", "0"},
    };
    if (auto ceiling = git_ceiling_for(folder)) {
        // Added to the user's own ceilings, which still hold.
        std::string ceilings = ceiling->string();
        if (char const* own = std::getenv("GIT_CEILING_DIRECTORIES"); own && *own)
            ceilings += ":" + std::string(own);
        spec.environment.emplace_back("GIT_CEILING_DIRECTORIES", std::move(ceilings));
    }
    return spec;
}

// An empty folder would make the child inherit our own working folder; it names no folder at all.
Result<ProcessOutput> run_in_folder(ProcessSpec const& spec)
{
    if (spec.working_directory.empty())
        return AppError {ErrorKind::InvalidPath, "Working directory does not exist: "};
    auto output = run_process(spec);
    // Whatever reads git's complaints (the error classifier, the texts shown to the user) gets
    // the arguments it repeats in a readable form: a ten-kilobyte branch name or one holding line
    // breaks and terminal escapes must not reach the page as it is.
    if (output)
        output->stderr_text = with_arguments_shown(output->stderr_text, spec.arguments);
    return output;
}

// A start failure as the runners report it. A missing folder stays InvalidPath: telling the user
// that git is missing when their folder is gone would send them the wrong way.
AppError start_failure(AppError error, std::string_view what)
{
    if (error.kind == ErrorKind::InvalidPath)
        return error;
    return AppError {ErrorKind::SpawnFailed, std::string(what) + error.detail};
}

// The detail of run_process's failure without the program name it puts in front.
AppError without_program_name(AppError error)
{
    constexpr std::string_view prefix = "git: ";
    if (error.detail.starts_with(prefix))
        error.detail.erase(0, prefix.size());
    return error;
}

}

std::optional<std::filesystem::path> git_ceiling_for(std::filesystem::path const& folder)
{
    auto path = folder.lexically_normal();
    if (path.filename().empty())
        path = path.parent_path(); // "/a/b/" is "/a/b"
    for (auto current = path; current.has_relative_path(); current = current.parent_path())
        if (current.filename().string().starts_with(free_agent_folder_prefix))
            return current.parent_path();
    return std::nullopt;
}

bool path_exists(std::filesystem::path const& path)
{
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status);
}

std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

Result<ProcessOutput> start_git(std::filesystem::path const& folder, GitArguments arguments)
{
    auto output = run_in_folder(git_spec(folder, std::move(arguments)));
    if (!output)
        return without_program_name(std::move(output).error());
    return output;
}

Result<void> require_work_tree(std::filesystem::path const& folder)
{
    auto output = start_git(folder, {"rev-parse", "--is-inside-work-tree"});
    if (!output)
        return std::move(output).error();
    if (output->exit_code != 0)
        return AppError {ErrorKind::NotGitRepo, trimmed(output->stderr_text)};
    // "false" inside a .git folder or a bare repository: there is no work tree to compare with.
    if (trimmed(output->stdout_text) != "true")
        return AppError {ErrorKind::NotGitRepo, "not inside a work tree: " + shown_path(folder.string())};
    return {};
}

Result<std::string> git_answer(Result<ProcessOutput> output)
{
    if (!output) {
        if (output.error().kind == ErrorKind::BinaryNotFound)
            return AppError {ErrorKind::BinaryNotFound, "git not found in PATH"};
        return start_failure(std::move(output).error(), "Failed to run git: ");
    }
    if (output->exit_code != 0)
        return classify_git_error(output->stderr_text);
    return std::move(output->stdout_text);
}

Result<std::string> run_git(std::filesystem::path const& folder, GitArguments arguments)
{
    return trimmed(TRY(git_answer(start_git(folder, std::move(arguments)))));
}

Result<GitStatusOutput> run_git_status(std::filesystem::path const& folder, GitArguments arguments,
    std::optional<RemoteRun> const& remote)
{
    auto spec = git_spec(folder, std::move(arguments));
    if (remote)
        make_unattended(spec, remote->time_limit);
    auto output = run_in_folder(spec);
    if (!output)
        return start_failure(without_program_name(std::move(output).error()), "Failed to run git: ");
    if (output->timed_out)
        return remote_timed_out(*remote);
    return GitStatusOutput {output->exit_code == 0, trimmed(output->stdout_text), trimmed(output->stderr_text)};
}

Result<std::string> run_git_with_stdin(std::filesystem::path const& folder, GitArguments arguments, std::string input)
{
    auto spec = git_spec(folder, std::move(arguments));
    // An empty input is closed at once; run_process writes the rest while draining both output
    // pipes, so a git that answers early never blocks us.
    spec.stdin_text = std::move(input);
    auto output = run_in_folder(spec);
    if (!output)
        return start_failure(without_program_name(std::move(output).error()), "Failed to run git: ");
    if (output->exit_code != 0)
        return classify_git_error(output->stderr_text);
    return trimmed(output->stdout_text);
}

void make_unattended(ProcessSpec& spec, std::chrono::milliseconds time_limit)
{
    spec.stdin_text.reset();
    spec.new_session = true;
    spec.environment.emplace_back("GIT_TERMINAL_PROMPT", "0");
    spec.time_limit = time_limit;
}

AppError remote_timed_out(RemoteRun const& run)
{
    using namespace std::chrono;
    auto limit = run.time_limit;
    std::string span;
    if (limit >= minutes(1) && limit % minutes(1) == milliseconds(0)) {
        auto count = duration_cast<minutes>(limit).count();
        span = std::to_string(count) + (count == 1 ? " minute" : " minutes");
    } else if (limit % seconds(1) == milliseconds(0)) {
        auto count = duration_cast<seconds>(limit).count();
        span = std::to_string(count) + (count == 1 ? " second" : " seconds");
    } else {
        span = std::to_string(limit.count()) + " ms";
    }
    return AppError::message(run.operation + " did not finish within " + span + " and was stopped");
}

bool fetch_quietly(std::filesystem::path const& folder, std::chrono::milliseconds time_limit)
{
    auto spec = git_spec(folder, {"fetch", "--quiet"});
    make_unattended(spec, time_limit);
    auto output = run_in_folder(spec);
    return output && output->success();
}

bool is_cli_available(std::string const& program)
{
    ProcessSpec spec;
    spec.program = program;
    spec.arguments = {"--version"};
    return run_process(spec).has_value();
}

}
