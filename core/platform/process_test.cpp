#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/pty.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace vorn;
using namespace std::chrono_literals;

namespace {
ProcessSpec shell(std::string script)
{
    return ProcessSpec {"/bin/sh", {"-c", std::move(script)}};
}
}

TEST(RunProcess, CollectsBothStreamsAndTheExitCode)
{
    auto result = run_process(shell("printf out; printf err >&2; exit 3"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exit_code, 3);
    EXPECT_EQ(result->stdout_text, "out");
    EXPECT_EQ(result->stderr_text, "err");
}

TEST(RunProcess, LargeOutputOnBothStreamsDoesNotHang)
{
    // Each stream gets more than a pipe buffer; reading one to its end first would deadlock.
    auto result = run_process(shell("head -c 300000 /dev/zero | tr '\\0' a >&2; head -c 300000 /dev/zero | tr '\\0' b"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stdout_text.size(), 300000u);
    EXPECT_EQ(result->stderr_text.size(), 300000u);
}

TEST(RunProcess, StdinTextWorkingDirectoryAndEnvironment)
{
    test::TempDir dir;
    ProcessSpec spec = shell("cat; pwd; printf \"$VORN_X${HOME+home}\"");
    spec.stdin_text = std::string(200000, 'x');
    spec.working_directory = dir.path();
    spec.environment = {{"VORN_X", "set"}, {"HOME", std::nullopt}};
    auto result = run_process(spec);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stdout_text, std::string(200000, 'x') + dir.path().string() + "\nset");
}

TEST(RunProcess, ChildThatIgnoresStdinIsNotABlocker)
{
    ProcessSpec spec = shell("exec 0<&-; echo done");
    spec.stdin_text = std::string(1 << 20, 'x');
    auto result = run_process(spec);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stdout_text, "done\n");
    EXPECT_TRUE(result->stdin_broken);
}

// The program's start sets the signal actions once; running a child changes none of ours.
TEST(RunProcess, LeavesOurSignalActionsAlone)
{
    struct sigaction start_action {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &start_action), 0);
    EXPECT_EQ(start_action.sa_handler, SIG_IGN) << "the test program's start ignores SIGPIPE";
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ASSERT_EQ(::sigaction(SIGPIPE, &default_action, nullptr), 0);
    auto result = run_process(shell("echo done"));
    struct sigaction after {};
    ::sigaction(SIGPIPE, &start_action, &after);
    ASSERT_TRUE(result);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

TEST(RunProcess, TimeLimitKillsTheWholeGroup)
{
    ProcessSpec spec = shell("sleep 30 & sleep 30; echo never");
    spec.time_limit = 300ms;
    auto started = std::chrono::steady_clock::now();
    auto result = run_process(spec);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->timed_out);
    EXPECT_FALSE(result->success());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST(RunProcess, NewSessionHasNoTerminalAndTheTimeLimitStillKillsItsChildren)
{
    test::TempDir dir;
    auto pid_file = dir.path() / "child.pid";
    // The shell reports whether it leads its session and can reach a terminal, starts a child in
    // the background and waits; the time limit must take both.
    ProcessSpec spec = shell("[ \"$(ps -o sid= -p $$ | tr -d ' ')\" = \"$$\" ] && echo leader; "
                             "(exec 3<>/dev/tty) 2>/dev/null && echo tty; "
                             "sleep 30 & echo $! > "
        + pid_file.string() + "; echo started; wait");
    spec.new_session = true;
    spec.time_limit = 1s;
    auto result = run_process(spec);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->timed_out);
    EXPECT_EQ(result->stdout_text, "leader\nstarted\n");

    std::ifstream file(pid_file);
    pid_t child = 0;
    file >> child;
    ASSERT_GT(child, 0);
    // The killed child is reaped by init shortly after; until then it may linger as a zombie.
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string pid_text, name, state;
        gone = !(stat >> pid_text >> name >> state) || state == "Z";
        if (!gone)
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(gone);
}

TEST(RunProcess, GrandchildHoldingThePipeDoesNotKeepUsWaiting)
{
    // setsid moves the grandchild out of the group; it keeps stdout open after the child exits.
    auto started = std::chrono::steady_clock::now();
    auto result = run_process(shell("setsid sleep 30 & echo parent"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exit_code, 0);
    EXPECT_EQ(result->stdout_text, "parent\n");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST(RunProcess, StartFailures)
{
    auto missing = run_process(ProcessSpec {"vorn-no-such-program", {}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::BinaryNotFound);

    ProcessSpec in_missing_folder {"/bin/true", {}};
    in_missing_folder.working_directory = "/nonexistent/folder";
    auto gone = run_process(in_missing_folder);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, ErrorKind::InvalidPath);
}

TEST(RunProcess, ChildInheritsOnlyItsStandardStreams)
{
    // A descriptor left inheritable, as a library in the desktop process might leave one.
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    auto fd = [](int number) { return "/proc/$$/fd/" + std::to_string(number); };
    auto result = run_process(shell("for f in " + fd(0) + " " + fd(2) + " " + fd(leaked)
        + "; do [ -e $f ] && echo open || echo closed; done"));
    ::close(leaked);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stdout_text, "open\nopen\nclosed\n");
}

TEST(PtyProcess, AMissingWorkingFolderIsAnInvalidPathNotAMissingProgram)
{
    test::TempDir folder;
    PtyCommand command {"/bin/true", {}, folder.path() / "gone", {}, 24, 80};
    auto started = PtyProcess::spawn(command);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().shown(), "Invalid path: " + (folder.path() / "gone").string());
}

TEST(KnownFolders, TheTemporaryFolderIsAnExistingAbsoluteFolder)
{
    test::TempDir existing;
    struct Case {
        std::optional<std::string> tmpdir;
        std::filesystem::path expected;
    };
    for (auto const& c : std::initializer_list<Case> {
             {existing.path().string(), existing.path()},
             {std::nullopt, "/tmp"},
             {"", "/tmp"},
             {"relative/tmp", "/tmp"},
             {(existing.path() / "gone").string(), "/tmp"},
         }) {
        test::EnvVar tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(temp_dir(), c.expected) << c.tmpdir.value_or("(unset)");
    }
}

TEST(DecodeUtf8Lossy, ReplacesOnlyInvalidSequences)
{
    struct Case {
        std::string in;
        std::string out;
    };
    for (auto const& c : std::vector<Case> {
             {"plain", "plain"},
             {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
             {"a\xFF"
              "b",
                 "a\xEF\xBF\xBD"
                 "b"},
             {"\xE2\x82", "\xEF\xBF\xBD"},
             {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
             {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
             // Long ASCII runs are checked eight bytes at a time: a bad byte or a character at
             // any place in or after such a run.
             {"0123456789abcdef\xFF", "0123456789abcdef\xEF\xBF\xBD"},
             {"0123456789\xC3\xA9"
              "abcdefgh",
                 "0123456789\xC3\xA9"
                 "abcdefgh"},
             {"01234567\xC3", "01234567\xEF\xBF\xBD"},
             {"0123456\xC0\xAF"
              "01234567",
                 "0123456\xEF\xBF\xBD\xEF\xBF\xBD"
                 "01234567"},
         }) {
        EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
        // Valid text is the text the decoder gives back unchanged, and it is handed back as it is.
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
        EXPECT_EQ(make_valid_utf8(c.in), c.out) << c.in;
    }
}
