#pragma once
// Temporary git repositories for tests, made with the real git: a working repository on branch
// main with one commit, and where pushing or fetching matters a bare repository as its remote
// "origin". Needs an IsolatedHome for git's identity. Every helper fails the test when git does.

#include "platform/process.h"
#include "support/test_env.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vorn::test {

struct TestRepoOptions {
    // A first commit holding README.md ("hello\n"); without it HEAD is unborn.
    bool initial_commit = true;
    // A bare repository "origin" that main was pushed to, with main as its upstream.
    bool with_remote = false;
};

class TestRepo {
public:
    explicit TestRepo(TestRepoOptions options = {});

    std::filesystem::path const& path() const { return m_path; }
    std::string dir() const { return m_path.string(); }
    // The bare remote (only with with_remote).
    std::filesystem::path const& remote() const { return m_remote; }

    // git with these arguments in the repository (or in folder); fails the test on a non-zero exit
    // and answers stdout without its final line break.
    std::string git(std::vector<std::string> arguments) const;
    std::string git_in(std::filesystem::path const& folder, std::vector<std::string> arguments) const;
    // The same without judging the exit.
    ProcessOutput try_git(std::filesystem::path const& folder, std::vector<std::string> arguments) const;

    // Writes (creating folders) a file relative to the repository, or to folder.
    void write(std::string const& relative, std::string const& content) const;
    void write_in(std::filesystem::path const& folder, std::string const& relative, std::string const& content) const;
    // Stages everything and commits; answers the new commit's full hash.
    std::string commit_all(std::string const& message) const;
    std::string commit_all_in(std::filesystem::path const& folder, std::string const& message) const;

    // A clone of the remote in a fresh folder, to make commits the repository does not have yet.
    std::filesystem::path clone_remote(std::string const& name) const;
    // Another person's work: in a fresh clone named name, writes the files, commits them on main
    // and pushes main to the remote. Answers the commit's full hash; the repository is not fetched.
    std::string push_from_clone(std::string const& name, std::vector<std::pair<std::string, std::string>> const& files,
        std::string const& message) const;
    // A linked worktree on a new branch started from start_point.
    std::filesystem::path add_worktree(std::string const& name, std::string const& branch,
        std::string const& start_point = "main") const;

    // A bare repository beside the working one, not yet a remote of anything.
    std::filesystem::path make_bare(std::string const& name) const;

private:
    TempDir m_root;
    std::filesystem::path m_path;
    std::filesystem::path m_remote;
};

// Puts a recording git first on PATH: every git call (of any test code or the core) appends its
// working folder, arguments, GIT_TERMINAL_PROMPT, its locale and pathspec variables and what its
// stdin is to a log, then runs the real git. For the tests where the exact argument list matters.
class RecordingGit {
public:
    RecordingGit();

    struct Call {
        std::string cwd;
        std::string prompt; // GIT_TERMINAL_PROMPT, or "unset"
        std::string stdin_target;
        // The values of LC_ALL, LANGUAGE and GIT_LITERAL_PATHSPECS, in this order, or "unset".
        std::vector<std::string> environment;
        // The arguments as the caller gave them: without the git runner's git_settings in front
        // and its plain_diff_options after the subcommand.
        std::vector<std::string> arguments;
        // Every argument git got.
        std::vector<std::string> full_arguments;
    };
    std::vector<Call> calls() const;
    // The argument lists of the calls made so far, in order.
    std::vector<std::vector<std::string>> argument_lists() const;
    void clear() const;

private:
    TempDir m_dir;
    std::filesystem::path m_log;
    std::unique_ptr<EnvVar> m_path;
    std::unique_ptr<EnvVar> m_log_var;
    std::unique_ptr<EnvVar> m_real_git;
};

// The real git's full path, found on PATH.
std::string real_git_path();

}
