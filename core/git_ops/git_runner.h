#pragma once
// The ways the core runs git in a folder. run_git answers git's trimmed output and turns a
// non-zero exit into the classified AppError; run_git_status answers the exit as a flag;
// run_git_with_stdin feeds git its input. All of them block the calling worker thread until git
// has ended and both its output streams are read; none takes a lock.
//
// Every run reads git's output the same way whatever the user's language and settings: git runs
// with LC_ALL=C (LANGUAGE removed), so its messages are the English ones the classifier knows;
// with GIT_LITERAL_PATHSPECS=1, so a path such as "a[1].txt" or "*" names that one file; with
// git_settings in front of the arguments, so paths come unquoted; and a subcommand that prints
// diffs (diff, diff-tree, diff-index, diff-files, log, show) gets plain_diff_options right after
// its name, so no colour, external diff program or text conversion changes what is read.

#include "base/result.h"
#include "platform/process.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

using GitArguments = std::vector<std::string>;

// Given to git before the subcommand on every run.
extern GitArguments const git_settings;
// Given right after the subcommand of every run that prints diffs.
extern GitArguments const plain_diff_options;

// The scratch folder of an agent without a workspace is named <prefix><agent id>
// (lifecycle/agent_paths.h). Such a folder is no repository unless one is made inside it.
inline constexpr std::string_view free_agent_folder_prefix = "vorn-free-";

// The folder above which git must not look for a repository when it runs in folder: the folder
// that holds the innermost free agent's scratch folder on the way up from folder, so that a
// repository above it (a home directory kept in git) is never taken for the agent's. None for any
// other folder: git looks up as it always does.
std::optional<std::filesystem::path> git_ceiling_for(std::filesystem::path const& folder);

struct GitStatusOutput {
    bool success = false; // exit code 0
    std::string output;   // trimmed
    std::string error;    // trimmed
};

// Output on exit code 0. Fails with BinaryNotFound "git not found in PATH" when git is not on the
// search path, InvalidPath when the folder is missing, SpawnFailed "Failed to run git: {}" for
// other start failures, and classify_git_error of git's untrimmed stderr on a non-zero exit.
Result<std::string> run_git(std::filesystem::path const& folder, GitArguments arguments);

// How a run that talks to a remote (git push and pull, gh, glab) is bounded: it can never wait for
// a person (stdin from /dev/null, no controlling terminal, GIT_TERMINAL_PROMPT=0), and after
// time_limit its whole process group is killed and the run fails with a text naming operation.
// A credential prompt or a remote that never answers must not hold a repository lock forever.
struct RemoteRun {
    std::string operation; // as the user would name it: "git push"
    std::chrono::milliseconds time_limit;
};

// Generous: a large push over a slow line still fits.
constexpr std::chrono::milliseconds remote_operation_time_limit {5 * 60'000};

// Never fails on git's exit code; SpawnFailed "Failed to run git: {}" when git cannot be started
// (InvalidPath when the folder is missing). With remote given, the run is bounded as RemoteRun
// says and fails with remote_timed_out when the limit stopped it.
Result<GitStatusOutput> run_git_status(std::filesystem::path const& folder, GitArguments arguments,
    std::optional<RemoteRun> const& remote = std::nullopt);

// Writes input to git's stdin while reading its output. A git that stops reading early is not a
// failure of its own: stdin is closed, git is waited for and its exit decides as for run_git.
Result<std::string> run_git_with_stdin(std::filesystem::path const& folder, GitArguments arguments, std::string input);

// Starts git and answers how it ended, without looking at the exit code. Start failures are
// run_process's own (BinaryNotFound, PermissionDenied, SpawnFailed, and InvalidPath for a missing
// or empty folder); the callers name them as their texts require. For the readers that handle
// git's exit and output themselves (the diff listings and file diffs).
Result<ProcessOutput> start_git(std::filesystem::path const& folder, GitArguments arguments);

// Fails with NotGitRepo unless folder lies inside a git work tree: outside one, "git diff"
// compares any two files on disk, so every query that runs it asks first. Start failures are
// start_git's.
Result<void> require_work_tree(std::filesystem::path const& folder);

// What run_git answers for a finished start_git, without trimming: git's output byte for byte on
// exit 0, else the failure run_git reports. For texts shown exactly as git printed them.
Result<std::string> git_answer(Result<ProcessOutput> output);

// How long the quiet fetch of the status queries may take before it is killed.
constexpr std::chrono::milliseconds network_time_limit {30'000};

// Makes spec a run that cannot wait for a person and ends within time_limit (see RemoteRun).
void make_unattended(ProcessSpec& spec, std::chrono::milliseconds time_limit);

// The plain text of a run that the limit stopped: "git push did not finish within 5 minutes and
// was stopped".
AppError remote_timed_out(RemoteRun const& run);

// "git fetch --quiet" in folder without any chance to prompt (GIT_TERMINAL_PROMPT=0, stdin from
// /dev/null) and killed with its children after time_limit. True when the fetch succeeded; the
// callers go on either way.
bool fetch_quietly(std::filesystem::path const& folder, std::chrono::milliseconds time_limit = network_time_limit);

// Whether program (looked up on the search path) can be started: runs it with "--version",
// waits for it and drops its output. Its exit code does not count.
bool is_cli_available(std::string const& program);

// Whether the file system can report on path (following links): the test the queries make before
// they run git in a folder they were given.
bool path_exists(std::filesystem::path const& path);

// git's output as the runners answer it: trimmed of white space at both ends.
std::string trimmed(std::string_view text);

}
