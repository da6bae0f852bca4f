#include "git_ops/git_runner.h"

#include "support/test_repo.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// Waits until condition holds, up to limit; answers whether it did.
template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds limit = 20s)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

void write_script(std::filesystem::path const& path, std::string const& text)
{
    {
        std::ofstream file(path);
        file << text;
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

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
