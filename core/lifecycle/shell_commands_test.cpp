/*
 * Runs the shell commands through the application's dispatcher against fake programs whose
 * behaviour is set by environment variables, then checks replies, events and the process table. A
 * variable has to be set before the spawn or probe whose child inherits it, so each EnvVar stands
 * ahead of that call and lives to the end of its scope. The children run concurrently, so tests
 * wait for an output text or an exit event before they look at what a child did. The last test
 * needs no process: it works on the host's output gate directly.
 */
#include "lifecycle/shell_session.h"

#include "agent/session_identity.h"
#include "terminal/pty_session.h"

#include "support/lifecycle_fixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::EnvVar;
using test::LifecycleFixture;

// A file that does not exist gives an empty list, not an error, so a record that was never written
// shows up as a failed comparison in the calling test.
std::vector<std::string> read_lines(fs::path const& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

Json bytes_of(std::string_view text)
{
    // Input travels as an array of numbers from 0 to 255. Going through unsigned char keeps a byte
    // such as 0xC3 at 195, where a signed char would give -61.
    auto array = Json::array();
    for (unsigned char c : text)
        array.push_back(c);
    return array;
}

TEST(Shells, SpawnWriteResizeKill)
{
    LifecycleFixture lifecycle;
    auto record = lifecycle.app.home.temp() / "pwsh.txt";
    EnvVar record_var("FAKE_PWSH_RECORD", record.string());
    test::TempDir folder;

    auto reply = lifecycle.ok("spawn_shell", {{"cwd", folder.path().string()}});
    std::string id = reply["shell_id"];
    // A UUID in text form has 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(id.size(), 36u);
    // The prompt shows that the fake shell has started, so the record is read only after it.
    ASSERT_TRUE(lifecycle.wait_for_output(id, "PS READY", "shell-output"));
    // The record holds the working directory first, then one argument per line.
    EXPECT_EQ(read_lines(record), (std::vector<std::string> {folder.path().string(), "-NoLogo"}));

    lifecycle.ok("write_shell", {{"shellId", id}, {"data", bytes_of("hello\n")}});
    EXPECT_TRUE(lifecycle.wait_for_output(id, "ps:hello", "shell-output"));
    // Empty input is valid and succeeds.
    lifecycle.ok("write_shell", {{"shellId", id}, {"data", Json::array()}});
    lifecycle.ok("resize_shell", {{"shellId", id}, {"cols", 120}, {"rows", 30}});
    // 256 is one above the largest byte. It has to be refused as an argument error, not cut down
    // to 0.
    EXPECT_TRUE(lifecycle.fails("write_shell", {{"shellId", id}, {"data", {256}}}).starts_with("invalid args `data`"));

    lifecycle.ok("kill_shell", {{"shellId", id}});
    ASSERT_TRUE(lifecycle.wait_for_event_of("shell-exited", id));
    // The payload carries the identity given at the spawn. A plain shell belongs to no agent, so
    // the agent_id key has to be absent, not merely null.
    auto exited = lifecycle.app.host.events_named("shell-exited").back().payload;
    EXPECT_EQ(exited["name"], "Shell");
    EXPECT_EQ(exited["agent_type"], "ClaudeCode");
    EXPECT_FALSE(exited.contains("agent_id"));
    // The kill took the id out of the table, so all three commands give the same answer. The other
    // arguments are valid here, so that the error can only come from the lookup.
    for (auto const& [command, extra] : std::initializer_list<std::pair<std::string, Json>> {
             {"kill_shell", Json::object()},
             {"write_shell", {{"data", Json::array()}}},
             {"resize_shell", {{"cols", 80}, {"rows", 24}}},
         }) {
        Json args = extra;
        args["shellId"] = id;
        EXPECT_EQ(lifecycle.fails(command, args), "Shell not found: " + id) << command;
    }
}

TEST(Shells, StartAtTheSizeTheyAreShownAt)
{
    LifecycleFixture lifecycle;
    struct Case {
        Json args;
        std::string size;
    };
    // The expected text is rows, then columns. A size counts only when both numbers are given and
    // neither is zero: 132 columns without rows start the shell at 80 by 24, not at 132 by 24.
    std::vector<Case> const cases {
        {{{"cols", 132}, {"rows", 40}}, "40 132"},
        {Json::object(), "24 80"},
        {{{"cols", 132}}, "24 80"},
        {{{"cols", 0}, {"rows", 40}}, "24 80"},
    };
    for (auto const& c : cases) {
        // A new folder for each case keeps the size recorded by an earlier shell from passing for
        // this one's.
        test::TempDir dir;
        auto record = dir.path() / "size.txt";
        EnvVar size_var("FAKE_PWSH_SIZE", record.string());
        auto id = lifecycle.ok("spawn_shell", c.args)["shell_id"].get<std::string>();
        ASSERT_TRUE(lifecycle.wait_for_output(id, "PS READY", "shell-output")) << c.args;
        EXPECT_EQ(read_lines(record), std::vector<std::string> {c.size}) << c.args;
        lifecycle.ok("kill_shell", {{"shellId", id}});
    }
    // A missing or zero size falls back to the default, but one of the wrong type is an error.
    EXPECT_EQ(lifecycle.fails("spawn_shell", {{"cols", "wide"}, {"rows", 40}}),
        "invalid args `cols` for command `spawn_shell`: invalid type: string \"wide\", expected u16");
}

TEST(Shells, ExitAppHangsUpEveryShellAtOnce)
{
    LifecycleFixture lifecycle;
    // Each fake shell ignores SIGTERM, as interactive shells do; on SIGHUP it waits until all four
    // were hung up before it ends. Stopped one after another, none would see the others.
    test::TempDir hangups;
    EnvVar dir("FAKE_PWSH_HUP_DIR", hangups.path().string());
    EnvVar peers("FAKE_PWSH_HUP_PEERS", "4");
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i) {
        ids.push_back(lifecycle.ok("spawn_shell", Json::object())["shell_id"]);
        ASSERT_TRUE(lifecycle.wait_for_output(ids.back(), "PS READY", "shell-output"));
    }
    lifecycle.ok("exit_app");
    EXPECT_EQ(lifecycle.app.host.exit_status(), 0);
    // The exit events come first, so that the files counted below are complete.
    for (auto const& id : ids)
        EXPECT_TRUE(lifecycle.wait_for_event_of("shell-exited", id));
    int done = 0;
    // The comparison adds 1 for each file with the extension .done, and other files in the folder
    // add 0.
    for (auto const& entry : fs::directory_iterator(hangups.path()))
        done += entry.path().extension() == ".done";
    EXPECT_EQ(done, 4) << "every shell was hung up while the others were";
    EXPECT_TRUE(lifecycle.app.state->process_table.lock()->empty());
}

TEST(FolderArguments, ARelativeFolderIsRefusedNotResolvedAgainstOurOwnFolder)
{
    LifecycleFixture lifecycle;
    struct Case {
        std::string command;
        Json args;
    };
    // The three commands name their folder argument differently (cwd, path, workspace) but have to
    // refuse it with the same text.
    for (auto const& c : std::initializer_list<Case> {
             {"spawn_shell", {{"cwd", "some/folder"}}},
             {"init_git_repo", {{"path", "some/folder"}}},
             {"spawn_agent", {{"workspace", "some/folder"}, {"instruction", ""}, {"name", "n"}}},
         })
        EXPECT_EQ(lifecycle.fails(c.command, c.args), "Invalid path: some/folder is not an absolute path") << c.command;
    EXPECT_TRUE(lifecycle.app.state->process_table.lock()->empty());
    // A refusal that came too late could have created the folder below the current directory.
    EXPECT_FALSE(fs::exists(fs::current_path() / "some"));
}

TEST(Shells, FolderChoiceAndAMissingFolder)
{
    LifecycleFixture lifecycle;
    auto record = lifecycle.app.home.temp() / "pwsh.txt";
    EnvVar record_var("FAKE_PWSH_RECORD", record.string());
    // An empty cwd is treated like a missing one, so the shell starts in the home folder.
    auto reply = lifecycle.ok("spawn_shell", {{"cwd", ""}});
    ASSERT_TRUE(lifecycle.wait_for_output(reply["shell_id"], "PS READY", "shell-output"));
    EXPECT_EQ(read_lines(record).at(0), lifecycle.app.home.home().string());

    auto missing = (lifecycle.app.home.temp() / "gone").string();
    EXPECT_EQ(lifecycle.fails("spawn_shell", {{"cwd", missing}}), "Invalid path: " + missing);
    // The one entry is the first shell; the failed spawn added none.
    EXPECT_EQ(lifecycle.app.state->process_table.lock()->size(), 1u);
}

TEST(ShellChooser, PwshWhenItAnswersElseTheLoginShellAndTheProbeIsCached)
{
    test::IsolatedHome home;
    test::FakeBinOnPath fake_bin;
    auto probes = home.temp() / "probes.txt";
    EnvVar probes_var("FAKE_PWSH_PROBES", probes.string());
    {
        // The answer is kept per chooser, so each block builds a new one to force a new probe
        // under its own environment.
        ShellChooser chooser;
        auto first = chooser.choose();
        EXPECT_EQ(first.program, "pwsh");
        EXPECT_EQ(first.arguments, std::vector<std::string> {"-NoLogo"});
        chooser.choose();
        // Two choices left one line in the probe file, so the second used the kept answer.
        EXPECT_EQ(read_lines(probes).size(), 1u);
    }
    {
        EnvVar failing("FAKE_PWSH_VERSION_EXIT", "1");
        // The path need not exist, since choose() only returns it. The argument list is empty
        // because -NoLogo is meant for pwsh alone.
        EnvVar shell("SHELL", "/bin/zsh-of-the-user");
        ShellChooser chooser;
        auto chosen = chooser.choose();
        EXPECT_EQ(chosen.program, "/bin/zsh-of-the-user");
        EXPECT_TRUE(chosen.arguments.empty());
    }
    {
        // A pwsh that never answers costs at most the probe's time limit.
        EnvVar hanging("FAKE_PWSH_VERSION_DELAY", "600");
        // Without SHELL the result comes from the account entry or /bin/sh, which differs between
        // machines, so the checks below name no exact program.
        EnvVar shell("SHELL", std::nullopt);
        ShellChooser chooser(std::chrono::milliseconds(300));
        auto started = std::chrono::steady_clock::now();
        auto chosen = chooser.choose();
        // The bound is far above the 300 ms limit, so a loaded machine does not fail the test.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        EXPECT_NE(chosen.program, "pwsh");
        EXPECT_FALSE(chosen.program.empty());
    }
}

TEST(Shells, AFloodOfInputToAShellThatDoesNotReadDoesNotBlockTheOtherShellCommands)
{
    LifecycleFixture lifecycle;
    test::EnvVar mode("FAKE_AGENT_MODE", "raw-ticker");
    // A terminal entry whose program never reads: the fake agent program in raw mode.
    auto entry = std::make_shared<ShellEntry>();
    PtySpawnRequest request;
    // The identity's id has to equal the table key used below, because the output is awaited under
    // the same id that the commands look up.
    identify_session(request, SessionIdentity {"stuck", "Shell"});
    request.program = "claude";
    request.cwd = lifecycle.app.home.home();
    request.output_event = "shell-output";
    request.state_event = "shell-exited";
    ASSERT_TRUE(entry->pty()->spawn(lifecycle.app.host, std::move(request)));
    (*lifecycle.app.state->process_table.lock())["stuck"] = entry;
    // A first tick shows that the program is running before the flood starts.
    ASSERT_TRUE(lifecycle.wait_for_output("stuck", "tick 1", "shell-output"));

    std::mutex mutex;
    std::condition_variable changed;
    int answered = 0;
    // 200 writes of 4096 bytes are 819,200 bytes, far more than a terminal's input queue takes
    // from a program that does not read.
    constexpr int writes = 200;
    Json chunk = Json::array();
    for (int i = 0; i < 4096; ++i)
        chunk.push_back('x');
    for (int i = 0; i < writes; ++i)
        lifecycle.app.dispatcher->dispatch("write_shell", {{"shellId", "stuck"}, {"data", chunk}}, [&](bool, Json) {
            // The answers may come on another thread, hence the lock. Success and failure count
            // alike, since only being answered matters.
            std::lock_guard lock(mutex);
            ++answered;
            changed.notify_all();
        });
    // Even an unknown id needs the process table's lock, so this answer shows that no stuck write
    // is holding it.
    EXPECT_EQ(lifecycle.fails("resize_shell", {{"shellId", "other"}, {"cols", 80}, {"rows", 24}}), "Shell not found: other");
    lifecycle.ok("kill_shell", {{"shellId", "stuck"}});
    std::unique_lock lock(mutex);
    // Writes still pending at the kill have to be answered too, so the count must reach all 200.
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return answered == writes; }))
        << answered << " of " << writes << " writes answered";
}

TEST(OutputAcknowledgement, ReachesSessionsByIdAndRejectsBadCounts)
{
    LifecycleFixture lifecycle;
    auto& gate = lifecycle.app.host.output_gate();
    auto shell = gate.open("shell-1", [] {});
    auto agent = gate.open("agent-1", [] {});
    ASSERT_TRUE(shell->try_send(100));
    ASSERT_TRUE(agent->try_send(200));
    // More than was sent counts as all; ids without a session (ended, removed, never there) are
    // passed over.
    lifecycle.ok("acknowledge_output", {{"characters", {{"shell-1", 40}, {"agent-1", 1u << 30}, {"gone", 5}}}});
    // Of 100 characters sent 40 are acknowledged, which leaves 60. The agent's 200 are capped to 0
    // instead of wrapping below it, so the gate's total is 60 as well.
    EXPECT_EQ(shell->in_flight(), 60u);
    EXPECT_EQ(agent->in_flight(), 0u);
    EXPECT_EQ(gate.in_flight(), 60u);

    // Each case is wrong one level deeper: no key, a list in place of the map, a negative count,
    // and a count given as text.
    for (auto const& [args, why] : std::initializer_list<std::pair<Json, std::string>> {
             {Json::object(), "command acknowledge_output missing required key characters"},
             {{{"characters", Json::array()}}, "invalid type: sequence, expected a map"},
             {{{"characters", {{"shell-1", -1}}}}, "invalid value: integer `-1`, expected u64"},
             {{{"characters", {{"shell-1", "5"}}}}, "invalid type: string \"5\", expected u64"},
         })
        EXPECT_EQ(lifecycle.fails("acknowledge_output", args),
            "invalid args `characters` for command `acknowledge_output`: " + why)
            << args;
}

}
}
