/*
 * Builds throwaway git repositories and can log the git calls that go through PATH. In TestRepo,
 * the helpers that take a folder do the work, and their shorter forms pass the main repository's
 * path; git_in turns a non-zero exit into a test failure, while try_git leaves it to the caller.
 * RecordingGit puts a shell script named git in front of PATH, and calls() parses the log it
 * writes. The order of fields in that script and the indexes in calls() must change together.
 */
#include "support/test_repo.h"

#include "base/file_io.h"
#include "git_ops/git_runner.h"
#include "support/whole_file.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace vorn::test {

namespace {

// For failure messages only: arguments are not quoted, so one containing spaces looks like
// several.
std::string describe(std::vector<std::string> const& arguments)
{
    std::string text = "git";
    for (auto const& argument : arguments)
        text += " " + argument;
    return text;
}

// Takes off one line break at most, so "a\n\n" becomes "a\n" and a hash from rev-parse compares
// equal to a plain string.
std::string without_final_line_break(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

}

std::string real_git_path()
{
    char const* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    // The first match in PATH order wins. If a second RecordingGit took the first one's script for
    // the real git, VORN_REAL_GIT would name that script and it would exec itself without end. The
    // name looked for below is tied to TempDir's folder pattern.
    while (std::getline(folders, folder, ':')) {
        auto candidate = std::filesystem::path(folder) / "git";
        // Skip a recording git that an earlier fixture put on PATH.
        if (::access(candidate.c_str(), X_OK) == 0 && folder.find("vorn-test-") == std::string::npos)
            return candidate.string();
    }
    return "/usr/bin/git";
}

TestRepo::TestRepo(TestRepoOptions options)
{
    m_path = m_root.path() / "repo";
    std::filesystem::create_directories(m_path);
    // Naming the branch keeps the result independent of git's default branch name.
    git({"init", "--quiet", "-b", "main"});
    if (options.initial_commit) {
        write("README.md", "hello\n");
        commit_all("Initial commit");
    }
    if (options.with_remote) {
        m_remote = make_bare("origin.git");
        git({"remote", "add", "origin", m_remote.string()});
        // An unborn main has nothing to push, so without a first commit origin stays empty and
        // main gets no upstream.
        if (options.initial_commit)
            git({"push", "--quiet", "-u", "origin", "main"});
    }
}

ProcessOutput TestRepo::try_git(std::filesystem::path const& folder, std::vector<std::string> arguments) const
{
    ProcessSpec spec {"git", std::move(arguments)};
    spec.working_directory = folder;
    auto output = run_process(spec);
    if (!output) {
        // This fails the test even though a non-zero exit does not: git never ran, and the caller
        // gets a default ProcessOutput.
        ADD_FAILURE() << "git could not start: " << output.error().shown();
        return {};
    }
    return std::move(*output);
}

std::string TestRepo::git_in(std::filesystem::path const& folder, std::vector<std::string> arguments) const
{
    // Described before the move below gives the arguments away.
    auto text = describe(arguments);
    auto output = try_git(folder, std::move(arguments));
    if (output.exit_code != 0)
        ADD_FAILURE() << text << " failed in " << folder << ":\n"
                      << output.stderr_text;
    return without_final_line_break(output.stdout_text);
}

std::string TestRepo::git(std::vector<std::string> arguments) const { return git_in(m_path, std::move(arguments)); }

void TestRepo::write_in(std::filesystem::path const& folder, std::string const& relative, std::string const& content) const
{
    auto target = folder / relative;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file << content;
    if (!file)
        ADD_FAILURE() << "could not write " << target;
}

void TestRepo::write(std::string const& relative, std::string const& content) const { write_in(m_path, relative, content); }

std::string TestRepo::commit_all_in(std::filesystem::path const& folder, std::string const& message) const
{
    git_in(folder, {"add", "-A"});
    // With --allow-empty a call without changes still makes a commit, so the hash answered below
    // is that of a new one.
    git_in(folder, {"commit", "--quiet", "--allow-empty", "-m", message});
    return git_in(folder, {"rev-parse", "HEAD"});
}

std::string TestRepo::commit_all(std::string const& message) const { return commit_all_in(m_path, message); }

std::filesystem::path TestRepo::make_bare(std::string const& name) const
{
    auto bare = m_root.path() / name;
    std::filesystem::create_directories(bare);
    // The bare HEAD names main as well, so a clone checks out main once it has been pushed.
    git_in(bare, {"init", "--quiet", "--bare", "-b", "main"});
    return bare;
}

std::filesystem::path TestRepo::clone_remote(std::string const& name) const
{
    auto clone = m_root.path() / name;
    // Needs a repository made with with_remote, and a name not yet used below m_root, since git
    // refuses to clone into a folder that has content.
    git_in(m_root.path(), {"clone", "--quiet", m_remote.string(), clone.string()});
    return clone;
}

std::string TestRepo::push_from_clone(std::string const& name,
    std::vector<std::pair<std::string, std::string>> const& files, std::string const& message) const
{
    auto clone = clone_remote(name);
    for (auto const& [relative, content] : files)
        write_in(clone, relative, content);
    auto hash = commit_all_in(clone, message);
    git_in(clone, {"push", "--quiet", "origin", "main"});
    return hash;
}

std::filesystem::path TestRepo::add_worktree(std::string const& name, std::string const& branch,
    std::string const& start_point) const
{
    // Beside the repository, not inside it, so the worktree does not show up there as untracked
    // files.
    auto worktree = m_root.path() / "worktrees" / name;
    git({"worktree", "add", "--quiet", "-b", branch, worktree.string(), start_point});
    return worktree;
}

namespace {

// The arguments without what the git runner adds to every run.
std::vector<std::string> callers_arguments(std::vector<std::string> arguments)
{
    // The size is compared first, so a list shorter than the part is a plain mismatch and is not
    // read past its end.
    auto starts_with = [](auto const& list, size_t at, auto const& part) {
        return list.size() >= at + part.size() && std::equal(part.begin(), part.end(), list.begin() + at);
    };
    // Calls that did not come through the git runner, such as those of a shell command, lack the
    // settings and stay as they are.
    if (!starts_with(arguments, 0, git_settings))
        return arguments;
    arguments.erase(arguments.begin(), arguments.begin() + git_settings.size());
    // With the settings gone, index 0 is the subcommand and the diff options can only start at 1:
    // settings, "diff", options, "--stat" ends as "diff", "--stat".
    if (starts_with(arguments, 1, plain_diff_options))
        arguments.erase(arguments.begin() + 1, arguments.begin() + 1 + plain_diff_options.size());
    return arguments;
}

}

RecordingGit::RecordingGit()
{
    auto real = real_git_path();
    m_log = m_dir.path() / "calls.log";
    auto script = m_dir.path() / "git";
    // One record per call: a record separator, then every field followed by a unit separator,
    // written by one printf so that concurrent calls do not interleave.
    std::string text = "#!/bin/sh\n"
                       "record_start=$(printf '\\036')\n"
                       "printf '%s\\037' \"$record_start\" \"$PWD\" \"${GIT_TERMINAL_PROMPT-unset}\" "
                       "\"$(readlink /proc/self/fd/0)\" \"${LC_ALL-unset}\" \"${LANGUAGE-unset}\" "
                       "\"${GIT_LITERAL_PATHSPECS-unset}\" "
                       "\"$@\" >> \"$VORN_GIT_LOG\"\n"
                       "exec \"$VORN_REAL_GIT\" \"$@\"\n";
    {
        // The inner block closes the file before anything runs it; Linux refuses to execute a file
        // that is open for writing.
        std::ofstream file(script, std::ios::binary);
        file << text;
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    m_log_var = std::make_unique<EnvVar>("VORN_GIT_LOG", m_log.string());
    m_real_git = std::make_unique<EnvVar>("VORN_REAL_GIT", real);
    char const* old = std::getenv("PATH");
    // Set last, so that the script already has its log and the real git when PATH first leads to
    // it.
    m_path = std::make_unique<EnvVar>("PATH", m_dir.path().string() + ":" + (old ? old : "/usr/bin:/bin"));
}

std::vector<RecordingGit::Call> RecordingGit::calls() const
{
    std::vector<Call> calls;
    auto text = read_file(m_log);
    // The log appears with the first call, so a missing file means no calls yet.
    if (!text)
        return calls;
    std::stringstream records(*text);
    std::string record;
    while (std::getline(records, record, '\036')) {
        // The log starts with a record separator, which leaves an empty record before the first
        // call.
        if (record.empty())
            continue;
        std::vector<std::string> fields;
        std::stringstream parts(record);
        std::string field;
        // Each field ends with its separator, so an empty last argument is kept: "a\037\037" gives
        // "a" and "".
        while (std::getline(parts, field, '\037'))
            fields.push_back(field);
        // fields[0] is the empty text between the record separator and its unit separator.
        if (fields.size() < 7)
            continue;
        // For "git status", fields 1 to 3 are folder, prompt and stdin, 4 to 6 the environment
        // values, and 7 is "status". A bare "git" leaves exactly seven fields and an empty list.
        std::vector<std::string> full {fields.begin() + 7, fields.end()};
        calls.push_back(Call {fields[1], fields[2], fields[3], {fields.begin() + 4, fields.begin() + 7},
            callers_arguments(full), full});
    }
    return calls;
}

std::vector<std::vector<std::string>> RecordingGit::argument_lists() const
{
    std::vector<std::vector<std::string>> lists;
    for (auto const& call : calls())
        lists.push_back(call.arguments);
    return lists;
}

void RecordingGit::clear() const
{
    std::error_code ec;
    // The next call creates the log again by appending; a log that does not exist is no error.
    std::filesystem::remove(m_log, ec);
}

}
