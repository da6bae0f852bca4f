#include "git_ops/git_runner.h"

#include "git_ops/commit_files.h"
#include "git_ops/file_diff.h"
#include "git_ops/remote_branch_diff.h"
#include "git_ops/worktree_changes.h"
#include "support/test_repo.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// Waits until condition holds, up to limit; answers whether it did.
void write_script(std::filesystem::path const& path, std::string const& text)
{
    {
        std::ofstream file(path);
        file << text;
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}

// Reading the status never writes the index, so it never holds the index's lock while the
// user's own git command needs it: a tracked file touched without a change would make git refresh
// the index where it may.
TEST(RunGit, ReadingTheStatusLeavesTheIndexAlone)
{
    IsolatedHome home;
    TestRepo repo;
    repo.write("notes.txt", "kept\n");
    repo.commit_all("notes");
    auto index = repo.path() / ".git" / "index";
    auto before = std::filesystem::last_write_time(index);
    std::filesystem::last_write_time(repo.path() / "notes.txt", before + 5s);
    ASSERT_TRUE(run_git_status(repo.path(), {"status", "--porcelain"}));
    EXPECT_EQ(std::filesystem::last_write_time(index), before);
}

TEST(RunGit, AnswersTrimmedOutputAndClassifiesFailures)
{
    IsolatedHome home;
    TestRepo repo;
    EXPECT_EQ(*run_git(repo.path(), {"rev-parse", "--abbrev-ref", "HEAD"}), "main");
    // An argument with spaces stays one argument.
    repo.write("with space.txt", "x\n");
    EXPECT_EQ(*run_git(repo.path(), {"ls-files", "--others", "with space.txt"}), "with space.txt");
    // Output that is only white space answers the empty text.
    EXPECT_EQ(*run_git(repo.path(), {"diff"}), "");

    // Non-UTF-8 output comes back with U+FFFD in its place.
    repo.write("latin1.txt", "caf\xE9\n");
    repo.commit_all("latin-1 file");
    EXPECT_EQ(*run_git(repo.path(), {"show", "HEAD:latin1.txt"}), "caf\xEF\xBF\xBD");

    // A failing git with nothing on stderr: "Git error: " and nothing after it.
    auto quiet = run_git(repo.path(), {"rev-parse", "--verify", "--quiet", "no-such-ref"});
    ASSERT_FALSE(quiet);
    EXPECT_EQ(quiet.error().shown(), "Failed to spawn agent process: Git error: ");

    // A locked index: GitLocked with git's text, final line break included.
    std::ofstream(repo.path() / ".git" / "index.lock").put('\n');
    repo.write("README.md", "changed\n");
    auto locked = run_git(repo.path(), {"commit", "-am", "x"});
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().kind, ErrorKind::GitLocked);
    EXPECT_TRUE(locked.error().detail.starts_with("fatal: Unable to create"));
    EXPECT_TRUE(locked.error().detail.ends_with("\n"));

    TempDir plain;
    auto outside = run_git(plain.path(), {"status"});
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().kind, ErrorKind::NotGitRepo);
}

TEST(GitEnvironment, NoRepositoryAboveAFreeAgentsFolderIsEverTakenForItsOwn)
{
    IsolatedHome home;
    // A home directory kept in git, with the free agents' folders inside it.
    auto user_home = home.home();
    ASSERT_TRUE(run_git(user_home, {"init", "-q"}));
    auto free = user_home / ".local" / "share" / "vorn" / "free-agents" / "vorn-free-a1";
    auto plain = user_home / "projects" / "notes";
    std::filesystem::create_directories(free / "sub");
    std::filesystem::create_directories(plain);

    for (auto const& folder : {free, free / "sub"}) {
        auto inside = run_git(folder, {"rev-parse", "--is-inside-work-tree"});
        ASSERT_FALSE(inside) << folder;
        EXPECT_EQ(inside.error().kind, ErrorKind::NotGitRepo) << folder;
    }
    // Any other folder finds the repository above it, as git always does.
    EXPECT_EQ(run_git(plain, {"rev-parse", "--show-toplevel"}).value_or(""), user_home.string());
    // A repository the agent makes in its own folder is its own.
    ASSERT_TRUE(run_git(free, {"init", "-q"}));
    EXPECT_EQ(run_git(free / "sub", {"rev-parse", "--show-toplevel"}).value_or(""), free.string());

    struct Case {
        char const* folder;
        std::optional<char const*> ceiling;
    };
    for (auto const& c : std::vector<Case> {
             {"/home/u/.local/share/vorn/free-agents/vorn-free-x", "/home/u/.local/share/vorn/free-agents"},
             {"/run/user/1000/vorn/vorn-free-x/a/b/", "/run/user/1000/vorn"},
             {"/tmp/vorn-free-agents-1000/vorn-free-x/a", "/tmp/vorn-free-agents-1000"},
             {"/tmp/vorn-free-x", "/tmp"},
             {"/home/u/project", std::nullopt},
             {"/", std::nullopt},
         }) {
        auto ceiling = git_ceiling_for(c.folder);
        EXPECT_EQ(ceiling ? std::optional<std::string>(ceiling->string()) : std::nullopt,
            c.ceiling ? std::optional<std::string>(*c.ceiling) : std::nullopt)
            << c.folder;
    }
}

TEST(GitEnvironment, TheTestsFindNoRepositoryAboveTheirTemporaryFolders)
{
    // A repository holding the folder the tests make their temporary folders in.
    TempDir outer;
    ASSERT_TRUE(run_git(outer.path(), {"init", "-q"}));
    std::filesystem::create_directories(outer.path() / "tmp");
    EnvVar temp("TMPDIR", (outer.path() / "tmp").string());
    TempDir inner;
    auto inside = run_git(inner.path(), {"rev-parse", "--is-inside-work-tree"});
    ASSERT_FALSE(inside);
    EXPECT_EQ(inside.error().kind, ErrorKind::NotGitRepo);
}

TEST(RunGit, StatusAnswersTheExitAsAFlag)
{
    IsolatedHome home;
    TestRepo repo;
    repo.write("README.md", "staged\n");
    repo.git({"add", "README.md"});
    auto staged = run_git_status(repo.path(), {"diff", "--cached", "--quiet"});
    ASSERT_TRUE(staged);
    EXPECT_FALSE(staged->success);
    EXPECT_EQ(staged->output, "");
    EXPECT_EQ(staged->error, "");

    auto failing = run_git_status(repo.path(), {"rev-parse", "--verify", "nope"});
    ASSERT_TRUE(failing);
    EXPECT_FALSE(failing->success);
    EXPECT_EQ(failing->error, "fatal: Needed a single revision"); // trimmed
}

TEST(RunGit, WithStdinFeedsGitAndClassifiesItsOwnError)
{
    IsolatedHome home;
    TestRepo repo;
    repo.write("README.md", "changed\n");
    repo.git({"add", "README.md"});
    EXPECT_TRUE(run_git_with_stdin(repo.path(), {"commit", "--quiet", "-F", "-"}, "subject\n\nbody with \"quotes\"\n"));
    EXPECT_EQ(repo.git({"log", "-1", "--format=%B"}), "subject\n\nbody with \"quotes\"\n");

    // An empty input is closed at once: git sees the end of its input and does not wait.
    EXPECT_EQ(*run_git_with_stdin(repo.path(), {"hash-object", "--stdin"}, ""), "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");

    // git that dies before reading its input: the broken pipe is no failure of its own, git's
    // own error text decides.
    TempDir plain;
    auto refused = run_git_with_stdin(plain.path(), {"commit", "-F", "-"}, std::string(4 << 20, 'x'));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::NotGitRepo) << refused.error().shown();

    // git that ends well without taking all of it answers its output.
    auto ignored = run_git_with_stdin(repo.path(), {"rev-parse", "--abbrev-ref", "HEAD"}, std::string(4 << 20, 'x'));
    ASSERT_TRUE(ignored) << ignored.error().shown();
    EXPECT_EQ(*ignored, "main");
}

TEST(RunGit, StartFailuresNameTheirCause)
{
    IsolatedHome home;
    TestRepo repo;
    // A missing folder is never reported as a missing git.
    for (std::string folder : {(repo.path() / "gone").string(), std::string()}) {
        auto plain = run_git(folder, {"status"});
        auto status = run_git_status(folder, {"status"});
        auto with_input = run_git_with_stdin(folder, {"status"}, "x");
        for (auto const* error : {&plain.error(), &status.error(), &with_input.error()}) {
            EXPECT_EQ(error->kind, ErrorKind::InvalidPath) << error->shown();
            EXPECT_EQ(error->shown().find("git not found"), std::string::npos);
        }
    }

    // Without git on the search path.
    TempDir empty_bin;
    EnvVar path("PATH", empty_bin.path().string());
    auto plain = run_git(repo.path(), {"status"});
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().shown(), "Agent binary not found: git not found in PATH");
    auto status = run_git_status(repo.path(), {"status"});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind, ErrorKind::SpawnFailed);
    EXPECT_TRUE(status.error().detail.starts_with("Failed to run git: No such file or directory")) << status.error().detail;
    auto with_input = run_git_with_stdin(repo.path(), {"status"}, "");
    ASSERT_FALSE(with_input);
    EXPECT_TRUE(with_input.error().detail.starts_with("Failed to run git: ")) << with_input.error().detail;
}

TEST(IsCliAvailable, CountsTheStartNotTheExit)
{
    IsolatedHome home;
    TempDir bin;
    write_script(bin.path() / "grumpy", "#!/bin/sh\necho 'no such option' >&2\nexit 1\n");
    EnvVar path("PATH", bin.path().string() + ":/usr/bin:/bin");
    EXPECT_TRUE(is_cli_available("grumpy"));
    EXPECT_TRUE(is_cli_available("git"));
    EXPECT_FALSE(is_cli_available("vorn-no-such-program"));
    EXPECT_FALSE(is_cli_available(""));
}

TEST(FetchQuietly, NeverPromptsAndReadsNothingFromUs)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    RecordingGit recorder;
    EXPECT_TRUE(fetch_quietly(repo.path()));
    auto calls = recorder.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].arguments, (std::vector<std::string> {"fetch", "--quiet"}));
    EXPECT_EQ(calls[0].prompt, "0");
    EXPECT_EQ(calls[0].stdin_target, "/dev/null");
}

TEST(FetchQuietly, ADeadRemoteIsKilledAtTheTimeLimit)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    // The remote's upload-pack never answers: it records its process id and sleeps.
    auto pid_file = home.temp() / "upload-pack.pid";
    auto hang = home.temp() / "hang";
    write_script(hang, "#!/bin/sh\necho $$ > '" + pid_file.string() + "'\nexec sleep 600\n");
    repo.git({"config", "remote.origin.uploadpack", hang.string()});

    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(fetch_quietly(repo.path(), 1s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);

    // The whole process group went, the hanging helper included.
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(pid_file); }));
    pid_t helper = 0;
    std::ifstream(pid_file) >> helper;
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(wait_until([&] { return ::kill(helper, 0) != 0; }));
}

TEST(GitEnvironment, OutputDoesNotDependOnTheUsersLanguageOrSettings)
{
    IsolatedHome home;
    TestRepo repo;
    // A user who reads git in German, wants colour everywhere, an external diff program and a
    // text conversion for every file.
    EnvVar language("LANGUAGE", "de");
    EnvVar lang("LANG", "C.UTF-8");
    EnvVar all("LC_ALL", std::nullopt);
    write_script(home.temp() / "external-diff", "#!/bin/sh\necho EXTERNAL\n");
    write_script(home.temp() / "shout", "#!/bin/sh\ntr a-z A-Z < \"$1\"\n");
    repo.git({"config", "--global", "color.ui", "always"});
    repo.git({"config", "--global", "color.diff", "always"});
    repo.git({"config", "--global", "diff.external", (home.temp() / "external-diff").string()});
    repo.git({"config", "--global", "diff.shout.textconv", (home.temp() / "shout").string()});
    repo.write(".gitattributes", "* diff=shout\n");
    repo.write("caf\xC3\xA9.txt", "old\n");
    repo.commit_all("attributes");
    repo.write("caf\xC3\xA9.txt", "new\n");
    repo.commit_all("caf\xC3\xA9");
    repo.write("caf\xC3\xA9.txt", "newer\n");

    RecordingGit recorder;
    auto changes = worktree_changes(repo.path());
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->size(), 1u);
    EXPECT_EQ(changes->front().path, "caf\xC3\xA9.txt");
    EXPECT_EQ(changes->front().insertions, 1u);

    auto diff = worktree_file_diff(repo.path(), "caf\xC3\xA9.txt");
    ASSERT_TRUE(diff);
    EXPECT_TRUE(diff->starts_with("diff --git a/caf\xC3\xA9.txt b/caf\xC3\xA9.txt\n")) << *diff;
    EXPECT_NE(diff->find("\n-new\n+newer\n"), std::string::npos) << *diff;
    EXPECT_EQ(diff->find('\x1b'), std::string::npos) << *diff;

    auto committed = run_git(repo.path(), {"log", "-1", "-p", "--format=%s"});
    ASSERT_TRUE(committed);
    EXPECT_TRUE(committed->starts_with("caf\xC3\xA9\n\ndiff --git a/caf\xC3\xA9.txt")) << *committed;
    EXPECT_EQ(committed->find('\x1b'), std::string::npos) << *committed;
    EXPECT_NE(committed->find("\n-old\n+new"), std::string::npos) << *committed;

    // git's messages are the ones the classifier reads, whatever language the user reads.
    TempDir plain;
    auto outside = run_git(plain.path(), {"log"});
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().kind, ErrorKind::NotGitRepo) << outside.error().shown();

    auto calls = recorder.calls();
    ASSERT_FALSE(calls.empty());
    for (auto const& call : calls) {
        EXPECT_EQ(call.environment, (std::vector<std::string> {"C", "unset", "1"}));
        EXPECT_EQ(std::vector<std::string>(call.full_arguments.begin(), call.full_arguments.begin() + 2),
            (std::vector<std::string> {"-c", "core.quotePath=false"}));
    }
    auto log = std::find_if(calls.begin(), calls.end(), [](auto const& call) { return call.arguments.front() == "log"; });
    ASSERT_NE(log, calls.end());
    EXPECT_EQ(log->full_arguments, (std::vector<std::string> {"-c", "core.quotePath=false", "log", "--no-color", "--no-ext-diff", "--no-textconv", "-1", "-p", "--format=%s"}));
}

TEST(GitEnvironment, PathsGivenToGitAreLiteral)
{
    IsolatedHome home;
    TestRepo repo;
    for (std::string name : {"a[1].txt", "a1.txt", "*", "b.txt"})
        repo.write(name, "old\n");
    repo.commit_all("files");
    for (std::string name : {"a[1].txt", "a1.txt", "*", "b.txt"})
        repo.write(name, "new\n");

    for (std::string name : {"a[1].txt", "*"}) {
        auto diff = worktree_file_diff(repo.path(), name);
        ASSERT_TRUE(diff);
        EXPECT_TRUE(diff->starts_with("diff --git a/" + name + " b/" + name + "\n")) << *diff;
        EXPECT_EQ(diff->find("diff --git", 1), std::string::npos) << name << " selected more than itself:\n"
                                                                  << *diff;
    }
}

TEST(GitEnvironment, QueriesOutsideAWorkTreeReadNoFile)
{
    IsolatedHome home;
    // A folder that is no repository but holds a file named HEAD, beside a secret: outside a work
    // tree "git diff HEAD -- <path>" would compare the two files.
    TempDir root;
    auto folder = root.path() / "agent";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "HEAD") << "not a ref\n";
    std::ofstream(folder / "note.txt") << "note\n";
    std::ofstream(root.path() / "secret.txt") << "password\n";
    auto secret = (root.path() / "secret.txt").string();

    RecordingGit recorder;
    for (std::string path : {secret, std::string("../secret.txt")}) {
        auto diff = worktree_file_diff(folder, path);
        ASSERT_TRUE(diff) << diff.error().shown();
        EXPECT_EQ(*diff, "") << path;
    }
    // A file of the folder itself gets the made-up diff, as when git fails.
    EXPECT_EQ(*worktree_file_diff(folder, "note.txt"), untracked_file_diff(folder, "note.txt"));
    EXPECT_TRUE(worktree_changes(folder)->empty());
    EXPECT_TRUE(branch_changes(folder, "main")->empty());
    RemoteBranchRange range {"main", "origin/main"};
    auto remote = remote_branch_changes(folder.string(), range);
    ASSERT_FALSE(remote);
    EXPECT_EQ(remote.error().kind, ErrorKind::NotGitRepo);
    auto remote_file = remote_branch_file_diff(folder.string(), secret, range);
    ASSERT_FALSE(remote_file);
    EXPECT_TRUE(remote_file.error().detail.starts_with("git diff failed: ")) << remote_file.error().shown();
    auto commit_file = commit_file_diff(folder.string(), "abcd", secret);
    ASSERT_FALSE(commit_file);
    EXPECT_EQ(commit_file.error().kind, ErrorKind::NotGitRepo);
    // No git diff ran there but the new-file view of the folder's own file.
    for (auto const& call : recorder.calls())
        if (call.arguments.front() == "diff") {
            EXPECT_EQ(call.arguments.back(), "note.txt") << call.cwd;
        }

    // Inside a repository's .git folder there is no work tree either.
    TestRepo repo;
    EXPECT_EQ(require_work_tree(repo.path() / ".git").error().kind, ErrorKind::NotGitRepo);
    EXPECT_TRUE(require_work_tree(repo.path()));
    std::filesystem::create_directories(repo.path() / "sub");
    EXPECT_TRUE(require_work_tree(repo.path() / "sub"));
}
