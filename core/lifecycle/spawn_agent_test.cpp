/*
 * Drives agent start, resume, replacement and removal end to end: commands go through a lifecycle
 * fixture, and the answers are checked together with the host's events and tooltips, the folders
 * on disk and the state of git. The started program is steered and observed through environment
 * variables, so an EnvVar must be alive before the spawn whose program is to see it.
 * FAKE_AGENT_RECORD names the JSON file in which the program leaves what it saw at start. Tests
 * that read that file wait for READY in the agent's output first, because the answer to the spawn
 * command alone does not prove that the program has got that far.
 */
#include "base/file_io.h"
#include "git_ops/git_runner.h"
#include "support/lifecycle_fixture.h"
#include "support/test_repo.h"
#include "support/whole_file.h"
#include "worktree/starter_names.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::EnvVar;
using test::LifecycleFixture;
using test::TestRepo;

// Text that does not parse becomes a default Json instead of an error, so a program that left no
// usable record shows up as a mismatch in the caller's expectations.
Json read_record(fs::path const& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return parse_json(text.str()).value_or(Json());
}

// Follows one workspace agent through its whole life. The order matters: the record is read after
// READY, and the "not found" checks at the end rely on the stop before them.
TEST(SpawnAgent, WorkspaceAgentRunsInItsOwnWorktreeAndIsDrivenListedAndStopped)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    auto record = lifecycle.app.home.temp() / "record.json";
    // Set before the spawn, since a program gets its environment when it is started.
    EnvVar record_var("FAKE_AGENT_RECORD", record.string());

    auto info = lifecycle.ok("spawn_agent",
        {{"workspace", repo.dir()}, {"instruction", "fix it"}, {"name", "Free Agent"}, {"agentType", "claude_code"}});
    std::string id = info["id"];
    fs::path worktree = info["worktree_path"].get<std::string>();
    EXPECT_EQ(worktree.parent_path(), repo.path() / ".worktrees" / "vorn");
    // The requested name "Free Agent" is not used: an agent with a new worktree is named after the
    // worktree's folder.
    EXPECT_EQ(info["name"], "Agent " + title_case_words(worktree.filename().string()));
    EXPECT_EQ(info["worktree_branch"], "vorn/" + id);
    EXPECT_EQ(info["source_branch"], "main");
    EXPECT_EQ(info["workspace_path"], repo.dir());
    // The type is accepted as "claude_code" but reported as "ClaudeCode", so the two spellings are
    // not interchangeable when answers are compared.
    EXPECT_EQ(info["agent_type"], "ClaudeCode");
    EXPECT_EQ(repo.git_in(worktree, {"rev-parse", "--abbrev-ref", "HEAD"}), "vorn/" + id);

    ASSERT_TRUE(lifecycle.wait_for_output(id, "READY"));
    auto started = read_record(record);
    EXPECT_EQ(started["cwd"], worktree.string());
    // The instruction is the argument right after "-p", at index 8. These fixed positions shift as
    // soon as an option is added or dropped ahead of them on the command line.
    EXPECT_EQ(started["argv"][7], "-p");
    EXPECT_EQ(started["argv"][8], "fix it");

    auto spawned = lifecycle.app.host.events_named("agent-spawned");
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0].payload["id"], id);
    EXPECT_EQ(lifecycle.app.host.tooltips().back(), "Vorn (1 agent)");
    EXPECT_EQ(lifecycle.listed_ids(), std::vector<std::string> {id});

    // The é takes two bytes in UTF-8, so the echo also shows that text outside ASCII passes
    // through the terminal unchanged in both directions. The newline ends the line the program is
    // reading.
    lifecycle.ok("write_pty", {{"agentId", id}, {"data", "héllo\n"}});
    EXPECT_TRUE(lifecycle.wait_for_output(id, "got:héllo"));
    // The resize comes before the message, so the program's answer reports the new size. It prints
    // rows first: cols 100 and rows 40 come back as "size:40x100".
    lifecycle.ok("resize_pty", {{"agentId", id}, {"cols", 100}, {"rows", 40}});
    lifecycle.ok("send_message", {{"agentId", id}, {"message", "size"}});
    EXPECT_TRUE(lifecycle.wait_for_output(id, "size:40x100"));
    // 65536 is one more than a 16-bit size can hold (65535), so the argument itself is refused,
    // and the message names `cols`.
    EXPECT_TRUE(lifecycle.fails("resize_pty", {{"agentId", id}, {"cols", 65536}, {"rows", 40}})
                    .starts_with("invalid args `cols` for command `resize_pty`"));

    lifecycle.ok("stop_agent", {{"agentId", id}});
    auto events = lifecycle.app.host.events();
    auto removed = std::find_if(events.begin(), events.end(), [](auto const& e) { return e.name == "agent-removed"; });
    ASSERT_NE(removed, events.end());
    EXPECT_EQ(removed->payload, Json({{"agent_id", id}}));
    // The search ends at the agent-removed event, so find_if returns `removed` when no Idle change
    // precedes it. An Idle that came later would therefore count as missing.
    auto idle = std::find_if(events.begin(), removed, [&](auto const& e) {
        return e.name == "agent-state-changed" && e.payload["id"] == id && e.payload["state"]["type"] == "Idle";
    });
    EXPECT_NE(idle, removed) << "agent-state-changed (Idle) must come before agent-removed";
    EXPECT_EQ(lifecycle.app.host.tooltips().back(), "Vorn (idle)");
    EXPECT_TRUE(lifecycle.listed_ids().empty());
    // Stopping keeps the worktree and the branch for a later resume.
    EXPECT_TRUE(fs::exists(worktree));
    // With --verify --quiet, rev-parse exits with 0 only if the name resolves, so this checks that
    // the branch still exists.
    EXPECT_EQ(repo.try_git(repo.path(), {"rev-parse", "--verify", "--quiet", "vorn/" + id}).exit_code, 0);
    // Once stopped, the id is unknown to all five commands alike. Each entry carries the command's
    // other required arguments, so that the refusal is about the agent and not about a missing
    // key.
    for (auto const& [command, extra] : std::initializer_list<std::pair<std::string, Json>> {
             {"write_pty", {{"data", "x"}}},
             {"send_message", {{"message", "x"}}},
             {"resize_pty", {{"cols", 80}, {"rows", 24}}},
             {"stop_agent", Json::object()},
             {"remove_agent", Json::object()},
         }) {
        // The list's entries are const, so the id is added to a copy.
        Json args = extra;
        args["agentId"] = id;
        EXPECT_EQ(lifecycle.fails(command, args), "Agent " + id + " not found") << command;
    }
}

// Checks two promises of write_pty: dispatch returns even while another thread holds the agent
// list, and keys reach the program in the order typed, whichever thread ends up writing them.
TEST(SpawnAgent, KeysNeverWaitForTheAgentListOnThePagesThreadAndKeepTheirOrder)
{
    LifecycleFixture lifecycle;
    std::string id = lifecycle.spawn_free()["id"];
    ASSERT_TRUE(lifecycle.wait_for_output(id, "READY"));
    auto& dispatcher = *lifecycle.app.dispatcher;
    std::mutex mutex;
    std::vector<std::string> answers;
    // The answer callback may run later on a worker thread, so it captures `key` by value and
    // appends under the mutex. The other captures are references to locals of the test, which
    // outlive the call to dispatch.
    auto type = [&](std::string const& key) {
        ASSERT_TRUE(dispatcher.dispatch("write_pty", Json {{"agentId", id}, {"data", key}}, [&, key](bool ok, Json value) {
            std::lock_guard lock(mutex);
            // A failed write adds its error to the entry, so the comparisons below fail with the
            // reason visible.
            answers.push_back(key + (ok ? "" : " " + dump_json(value)));
        }));
    };
    // Free list: the first keys are queued before dispatch returns.
    type("a");
    type("b");
    {
        // Taken before any wait, so "a" and "b" must already have been answered when dispatch
        // returned.
        std::lock_guard lock(mutex);
        EXPECT_EQ(answers, (std::vector<std::string> {"a", "b"}));
    }
    // Another thread holds the agent list: the keys go to a worker instead of waiting here, and
    // the ones typed after them wait behind them, however free the list is by then.
    std::promise<void> release;
    // Two promises make the overlap certain without sleeping: `held` reports that the holder has
    // the lock, and `release` tells it to let go.
    std::promise<void> held;
    std::thread holder([&] {
        auto list = lifecycle.app.state->agent_list.lock();
        held.set_value();
        release.get_future().wait();
    });
    // Without this wait "c" could be typed before the holder has the lock, and it would take the
    // direct path already tested above.
    held.get_future().wait();
    type("c");
    type("d");
    {
        // Still two answers: "c" and "d" were accepted by dispatch, yet cannot be finished while
        // the list is held. Reaching this line at all shows that dispatch did not block.
        std::lock_guard lock(mutex);
        EXPECT_EQ(answers.size(), 2u);
    }
    // The list becomes free only now, and the join makes sure that the holder has dropped it
    // before "e" is typed.
    release.set_value();
    holder.join();
    // "e" finds the list free but must not overtake "c" and "d", which may still be with a worker.
    // Its newline completes the line, so the program echoes all five keys at once and any swap
    // would show in "got:abcde".
    type("e\n");
    EXPECT_TRUE(lifecycle.wait_for_output(id, "got:abcde"));
    std::lock_guard lock(mutex);
    EXPECT_EQ(answers, (std::vector<std::string> {"a", "b", "c", "d", "e\n"}));
}

// A size counts only as a pair: both values have to be usable, or the program starts at 80 columns
// by 24 rows.
TEST(SpawnAgent, StartsTheProgramAtThePagesTerminalSizeWhenGivenElse24By80)
{
    LifecycleFixture lifecycle;
    auto record = lifecycle.app.home.temp() / "record.json";
    EnvVar record_var("FAKE_AGENT_RECORD", record.string());
    // A null workspace makes this a free agent, so no repository is needed.
    auto base = Json {{"workspace", nullptr}, {"instruction", ""}, {"name", "Sized"}};
    // [cols, rows, size the program sees first]
    for (auto const& [cols, rows, seen] : std::initializer_list<std::tuple<Json, Json, std::pair<int, int>>> {
             {132, 41, {132, 41}},
             {nullptr, nullptr, {80, 24}},
             {0, 30, {80, 24}},
         }) {
        // Removes the previous case's record, so that a stale file cannot satisfy this case.
        fs::remove(record);
        Json args = base;
        // A null in the table means that the key is left out of the arguments, which differs from
        // sending the key with a null value.
        if (!cols.is_null())
            args["cols"] = cols;
        if (!rows.is_null())
            args["rows"] = rows;
        auto info = lifecycle.ok("spawn_agent", args);
        ASSERT_TRUE(lifecycle.wait_for_output(info["id"], "READY"));
        auto started = read_record(record);
        EXPECT_EQ(started["cols"], seen.first) << args.dump();
        EXPECT_EQ(started["rows"], seen.second) << args.dump();
        // Keeps the list empty between cases, which the last check of the test relies on.
        lifecycle.ok("remove_agent", {{"agentId", info["id"]}});
    }
    // Sending cols alone is an error and not a reason to use the default size: the refusal names
    // the missing `rows`.
    Json half = base;
    half["cols"] = 100;
    EXPECT_EQ(lifecycle.fails("spawn_agent", half),
        "invalid args `rows` for command `spawn_agent`: command spawn_agent missing required key rows");
    // 70000 is above 65535, so now `rows` is present but out of range, and it is refused under the
    // same argument name.
    half["rows"] = 70000;
    EXPECT_TRUE(lifecycle.fails("spawn_agent", half).starts_with("invalid args `rows` for command `spawn_agent`"));
    EXPECT_TRUE(lifecycle.listed_ids().empty());
}

// Uses lstat, so a symbolic link is reported itself and not the folder it points to. The mask
// drops the file type and keeps the permission, setuid, setgid and sticky bits: a private
// directory's 040700 becomes 0700. If lstat fails, the zeroed status gives 0, which matches none
// of the expected modes.
mode_t mode_of(fs::path const& path)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// A free agent's worktree_path is its scratch folder, named after its id. Unlike a workspace agent
// with a worktree, it keeps the name it was given.
TEST(SpawnAgent, FreeAgentWorksInItsScratchFolderWhichRemoveDeletes)
{
    LifecycleFixture lifecycle;
    auto info = lifecycle.spawn_free();
    std::string id = info["id"];
    auto folder = lifecycle.app.home.runtime() / "vorn" / ("vorn-free-" + id);
    EXPECT_EQ(info["worktree_path"], folder.string());
    EXPECT_EQ(mode_of(folder), 0700u);
    // The holding folder must be private too: whoever may write to it could rename or replace the
    // agent's folder, whatever that folder's own mode is.
    EXPECT_EQ(mode_of(folder.parent_path()), 0700u);
    EXPECT_TRUE(info["workspace_path"].is_null());
    EXPECT_EQ(info["name"], "Free Agent");
    EXPECT_TRUE(fs::is_directory(folder));
    // Puts a file in the folder, so the removal has to delete its contents and not just an empty
    // directory.
    std::ofstream {folder / "scratch.txt"} << "notes";
    lifecycle.ok("remove_agent", {{"agentId", id}});
    EXPECT_FALSE(fs::exists(folder));
}

// Scratch folders live in a folder of the user's own, and one that anybody else made or may write
// to is never used.
TEST(SpawnAgent, FreeAgentScratchFoldersArePrivate)
{
    LifecycleFixture lifecycle;
    auto const& home = lifecycle.app.home;
    // One situation on disk, tried with a fresh spawn and with a resume. `prepare` runs on an
    // empty runtime folder of mode 0700, so whatever it changes is the only thing out of the
    // ordinary.
    struct Case {
        char const* what;
        std::function<void(fs::path const& runtime)> prepare;
        std::optional<std::string> runtime_variable; // nullopt: XDG_RUNTIME_DIR unset
        fs::path expected_base;                      // where the folder is made
        std::string refusal;                         // empty when the spawn succeeds
    };
    // Builds a `prepare` that puts a folder in the place of agent x1's own. The holding folder is
    // set to 0700, so only the inner folder's mode or owner decides the outcome. The modes are set
    // with chmod because those of newly made directories are narrowed by the umask.
    auto taken = [](mode_t mode, std::optional<uid_t> owner = std::nullopt) {
        return [mode, owner](fs::path const& runtime) {
            auto folder = runtime / "vorn" / "vorn-free-x1";
            fs::create_directories(folder);
            ::chmod((runtime / "vorn").c_str(), 0700);
            ::chmod(folder.c_str(), mode);
            // Giving a folder to another user takes privilege on Linux, so the case with owner
            // 65534 needs a run that has it, such as one as root.
            if (owner) {
                ASSERT_EQ(::chown(folder.c_str(), *owner, *owner), 0);
            }
        };
    };
    auto refused = [&](fs::path const& folder) { return "Invalid path: " + folder.string() + " is not a private folder of this user"; };
    auto in_runtime = home.runtime() / "vorn";
    // The cases separate two reactions. A runtime folder that is unset, relative or writable by
    // others is passed over, and the data folder is used instead. Once the runtime folder is
    // accepted, a bad "vorn" folder or agent folder inside it is an error, with no fallback. The
    // refusal names the folder at fault: the agent's folder in three cases, the holding folder in
    // the last.
    std::vector<Case> const cases {
        {"the runtime folder", [](fs::path const&) {}, home.runtime().string(), in_runtime, ""},
        {"no runtime folder: the data folder", [](fs::path const&) {}, std::nullopt, home.data() / "vorn" / "free-agents", ""},
        {"a runtime folder others may write to is not used", [](fs::path const& runtime) { ::chmod(runtime.c_str(), 0777); },
            home.runtime().string(), home.data() / "vorn" / "free-agents", ""},
        {"a relative runtime folder is not used", [](fs::path const&) {}, "relative", home.data() / "vorn" / "free-agents", ""},
        {"an existing private folder is used", taken(0700), home.runtime().string(), in_runtime, ""},
        {"a folder others may write to", taken(0777), home.runtime().string(), in_runtime, refused(in_runtime / "vorn-free-x1")},
        {"a folder of another user", taken(0700, 65534), home.runtime().string(), in_runtime, refused(in_runtime / "vorn-free-x1")},
        {"a link in its place", [](fs::path const& runtime) {
             // The link points to a real directory inside the same private holding folder, so the
             // refusal comes from its being a link and not from where it leads.
             fs::create_directories(runtime / "vorn" / "elsewhere");
             ::chmod((runtime / "vorn").c_str(), 0700);
             fs::create_directory_symlink(runtime / "vorn" / "elsewhere", runtime / "vorn" / "vorn-free-x1");
         },
            home.runtime().string(), in_runtime, refused(in_runtime / "vorn-free-x1")},
        {"a holding folder others may write to", [](fs::path const& runtime) {
             fs::create_directories(runtime / "vorn");
             ::chmod((runtime / "vorn").c_str(), 0777);
         },
            home.runtime().string(), in_runtime, "Invalid path: " + in_runtime.string() + " is not a private folder of this user"},
    };
    for (auto const& c : cases) {
        // Both possible bases are cleared, so that no folder from the case before is found and
        // reused in this one.
        fs::remove_all(home.runtime());
        fs::remove_all(home.data() / "vorn" / "free-agents");
        fs::create_directories(home.runtime());
        ::chmod(home.runtime().c_str(), 0700);
        // Runs after the chmod to 0700, because the case that opens the runtime folder to others
        // would otherwise be undone.
        c.prepare(home.runtime());
        EnvVar runtime("XDG_RUNTIME_DIR", c.runtime_variable);
        // The resume must reach the same verdict as the fresh spawn: naming the folder as a saved
        // worktreePath does not get round the checks on it.
        for (bool resume : {false, true}) {
            Json args {{"instruction", ""}, {"name", "n"}, {"agentId", "x1"}};
            if (resume) {
                args["resume"] = true;
                args["worktreePath"] = (c.expected_base / "vorn-free-x1").string();
            }
            if (c.refusal.empty()) {
                auto info = lifecycle.ok("spawn_agent", args);
                EXPECT_EQ(info["worktree_path"], (c.expected_base / "vorn-free-x1").string()) << c.what;
                EXPECT_EQ(mode_of(c.expected_base / "vorn-free-x1"), 0700u) << c.what;
                EXPECT_EQ(mode_of(c.expected_base), 0700u) << c.what;
                // Takes x1 off the list, so the next spawn with that id starts an agent instead of
                // replacing a listed one.
                lifecycle.ok("stop_agent", {{"agentId", "x1"}});
            } else {
                EXPECT_EQ(lifecycle.fails("spawn_agent", args), c.refusal) << c.what << (resume ? " (resumed)" : "");
            }
        }
    }
}

// Each refusal is compared as a whole text, and at the end nothing may have been listed, announced
// or created in the repository.
TEST(SpawnAgent, RefusalsLeaveNoTrace)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    // An existing, absolute folder that is not the agent's own, so the refusal is about where it
    // lies and not about its being missing.
    auto outside = lifecycle.app.home.home();
    struct Case {
        Json args;
        std::string text;
    };
    for (auto const& [args, text] : std::initializer_list<Case> {
             {{{"workspace", ""}, {"instruction", ""}, {"name", "n"}, {"agentType", "gpt"}},
                 "Workspace path cannot be empty. Use a free agent (no workspace) instead."},
             {{{"instruction", ""}, {"name", "n"}, {"agentType", "gpt"}}, "Unknown agent type: gpt"},
             {{{"instruction", ""}, {"name", "n"}, {"agentId", "../../etc"}},
                 "Invalid agent id \"../../etc\": an agent id is 1 to 64 characters of letters, digits and '-'"},
             {{{"instruction", ""}, {"name", "n"}, {"agentId", ""}},
                 "Invalid agent id \"\": an agent id is 1 to 64 characters of letters, digits and '-'"},
             {{{"workspace", repo.dir()}, {"instruction", ""}, {"name", "n"}, {"resume", true}, {"agentId", "a1"},
                  {"worktreePath", repo.dir()}},
                 "Invalid path: " + repo.dir() + " (a resumed worktree must be a folder below " + repo.dir()
                     + "/.worktrees or the agent's own folder "
                     + (lifecycle.app.home.runtime() / "vorn" / "vorn-free-a1").string() + ")"},
             {{{"instruction", ""}, {"name", "n"}, {"resume", true}, {"agentId", "a1"},
                  {"worktreePath", outside.string()}},
                 "Invalid path: " + outside.string() + " (a resumed worktree must be the agent's own folder "
                     + (lifecycle.app.home.runtime() / "vorn" / "vorn-free-a1").string() + ")"},
             // A path from a session file is repeated readably: escaped, and cut after 1000 characters.
             {{{"instruction", ""}, {"name", "n"}, {"resume", true}, {"agentId", "a1"},
                  {"worktreePath", "/tmp/a\nb\x1b" + std::string(2000, 'x')}},
                 "Invalid path: /tmp/a\\nb\\u{1b}" + std::string(991, 'x') + "\u2026 (a resumed worktree must be the agent's own folder "
                     + (lifecycle.app.home.runtime() / "vorn" / "vorn-free-a1").string() + ")"},
             {{{"name", "n"}}, "invalid args `instruction` for command `spawn_agent`: command spawn_agent missing required key instruction"},
             // Texts that reach the program's command line, and folders, are checked before anything is made.
             {{{"instruction", std::string("fix\0--yolo", 11)}, {"name", "n"}},
                 "invalid args `instruction` for command `spawn_agent`: invalid value: string \"fix\\u0000--yolo\\u0000\", "
                 "expected a string without NUL characters"},
             {{{"instruction", ""}, {"name", "n"}, {"resume", true}, {"agentId", "a1"}, {"sessionId", "--dangerously-skip-permissions"}},
                 "Invalid session id \"--dangerously-skip-permissions\": a session id is 1 to 128 letters, digits, '-' and '_', not beginning with '-'"},
             {{{"instruction", ""}, {"name", "n"}, {"resume", true}, {"agentId", "a1"}, {"sessionId", "s 1"}},
                 "Invalid session id \"s 1\": a session id is 1 to 128 letters, digits, '-' and '_', not beginning with '-'"},
             {{{"workspace", "relative/repo"}, {"instruction", ""}, {"name", "n"}},
                 "Invalid path: relative/repo is not an absolute path"},
         })
        EXPECT_EQ(lifecycle.fails("spawn_agent", args), text) << dump_json(args);
    EXPECT_TRUE(lifecycle.listed_ids().empty());
    EXPECT_TRUE(lifecycle.app.host.events_named("agent-spawned").empty());
    // One refused entry names this repository as its workspace, so a worktree folder made ahead of
    // the checks would show here.
    EXPECT_FALSE(fs::exists(repo.path() / ".worktrees"));
}

// Without a repository there is no worktree and no branch, so the three git fields are null. The
// program works in the given folder itself, and the agent keeps its requested name.
TEST(SpawnAgent, AFolderThatIsNoRepositoryGetsTheAgentItself)
{
    LifecycleFixture lifecycle;
    test::TempDir plain;
    auto info = lifecycle.ok("spawn_agent", {{"workspace", plain.path().string()}, {"instruction", ""}, {"name", "Plain"}, {"agentType", "Codex"}, {"webSearch", true}});
    EXPECT_EQ(info["name"], "Plain");
    EXPECT_TRUE(info["worktree_path"].is_null());
    EXPECT_TRUE(info["worktree_branch"].is_null());
    EXPECT_TRUE(info["source_branch"].is_null());
    EXPECT_EQ(info["agent_type"], "Codex");
    // Removing it deletes nothing of the folder it ran in.
    lifecycle.ok("remove_agent", {{"agentId", info["id"]}});
    EXPECT_TRUE(fs::is_directory(plain.path()));
}

// Stopping leaves the worktree in place, and a resume with the same id and saved path goes back to
// it. The given name is kept here, whereas a first spawn in a repository takes its name from the
// folder.
TEST(SpawnAgent, ResumeReusesTheSavedWorktreeAndKeepsTheName)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    auto first = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "n"}});
    std::string id = first["id"];
    lifecycle.ok("stop_agent", {{"agentId", id}});

    auto resumed = lifecycle.ok("spawn_agent",
        {{"workspace", repo.dir()}, {"instruction", "ignored"}, {"name", "Saved Name"}, {"resume", true},
            {"agentId", id}, {"sessionId", "s-1"}, {"worktreePath", first["worktree_path"]}});
    EXPECT_EQ(resumed["id"], id);
    EXPECT_EQ(resumed["name"], "Saved Name");
    EXPECT_EQ(resumed["worktree_path"], first["worktree_path"]);
    EXPECT_EQ(resumed["worktree_branch"], "vorn/" + id);
    EXPECT_EQ(fs::directory_iterator(repo.path() / ".worktrees" / "vorn")->path(), fs::path(first["worktree_path"]));
}

// A resumed program that fails right away ("no conversation found") did not resume: the spawn
// fails with its last line of output and nothing is listed; its worktree stays for a retry. One
// that ends cleanly, or lives, is resumed.
TEST(SpawnAgent, AResumedProgramThatFailsAtOnceIsNotResumed)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    auto first = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "n"}});
    std::string id = first["id"];
    lifecycle.ok("stop_agent", {{"agentId", id}});
    // The same request serves both cases below, so only the program's exit status can make the
    // difference.
    Json resume {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "n"}, {"resume", true},
        {"agentId", id}, {"sessionId", "s-1"}, {"worktreePath", first["worktree_path"]}};

    struct Case {
        char const* exit_status;
        std::optional<std::string> refusal;
    };
    for (auto const& c : {Case {"1", "No conversation found with session ID: s-1"}, Case {"0", std::nullopt}}) {
        EnvVar mode("FAKE_AGENT_MODE", "exit");
        // The useful line is followed by a blank one and wrapped in colour codes, with carriage
        // returns at the line ends. The expected refusal is the bare sentence, so blank lines are
        // skipped and the terminal codes stripped before the text is reported.
        EnvVar print("FAKE_AGENT_PRINT", "Resuming\r\n\x1b[31mNo conversation found with session ID: s-1\x1b[0m\r\n\r\n");
        EnvVar status("FAKE_AGENT_EXIT", c.exit_status);
        if (c.refusal) {
            EXPECT_EQ(lifecycle.fails("spawn_agent", resume), *c.refusal);
            EXPECT_TRUE(lifecycle.listed_ids().empty());
            EXPECT_TRUE(fs::is_directory(first["worktree_path"].get<std::string>()));
        } else {
            EXPECT_EQ(lifecycle.ok("spawn_agent", resume)["id"], id);
            // With exit status 0 the agent counts as resumed and stays listed although its program
            // has already ended. The same output is then no reason to refuse.
            EXPECT_EQ(lifecycle.listed_ids(), std::vector<std::string> {id});
            lifecycle.ok("stop_agent", {{"agentId", id}});
        }
    }
}

// A saved worktree path that is another listed agent's worktree (a damaged or crafted session) is
// not shared: the resumed agent gets its branch back in a folder of its own, as when its folder
// is missing, and the other agent's worktree stays as it was.
TEST(SpawnAgent, AResumeNeverTakesAnotherAgentsWorktree)
{
    // Agent "a" is stopped and its folder deleted, while "b" stays listed with a worktree of its
    // own. The resume of "a" then names b's folder as the saved path.
    LifecycleFixture lifecycle;
    TestRepo repo;
    auto first = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "a"}});
    auto other = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "b"}});
    std::string id = first["id"];
    lifecycle.ok("stop_agent", {{"agentId", id}});
    // Deletes the folder behind git's back: the branch remains, and so does git's own entry for
    // the worktree, until it is pruned. The resume has to cope with that to check the branch out
    // again.
    fs::remove_all(first["worktree_path"].get<std::string>());

    auto resumed = lifecycle.ok("spawn_agent",
        {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "a"}, {"resume", true}, {"agentId", id},
            {"worktreePath", other["worktree_path"]}});
    EXPECT_NE(resumed["worktree_path"], other["worktree_path"]);
    EXPECT_EQ(resumed["worktree_branch"], "vorn/" + id);
    EXPECT_TRUE(fs::is_directory(resumed["worktree_path"].get<std::string>()));
    // Asks git inside b's worktree which branch is checked out. A git failure becomes an empty
    // string and so a mismatch, not an exception.
    EXPECT_EQ(run_git(other["worktree_path"].get<std::string>(), {"rev-parse", "--abbrev-ref", "HEAD"}).value_or(""),
        other["worktree_branch"].get<std::string>());
}

// Spawning under an id that is already listed replaces that agent. The old program must be gone,
// and its last state change told, before the new agent is announced.
TEST(SpawnAgent, ASpawnThatReplacesAListedIdStopsTheOldProgramFirst)
{
    LifecycleFixture lifecycle;
    auto record = lifecycle.app.home.temp() / "first.json";
    // Optional, so the variable can be dropped in the middle of the test: the second program then
    // does not get the path of the first one's record.
    std::optional<EnvVar> record_var;
    record_var.emplace("FAKE_AGENT_RECORD", record.string());
    auto first = lifecycle.ok("spawn_agent", {{"instruction", ""}, {"name", "one"}, {"agentId", "same-id"}});
    ASSERT_TRUE(lifecycle.wait_for_output("same-id", "READY"));
    int old_pid = read_record(record)["pid"];
    record_var.reset();

    lifecycle.ok("spawn_agent", {{"instruction", ""}, {"name", "two"}, {"agentId", "same-id"}});
    // The old program is gone (killed and reaped), not left running under the same id.
    EXPECT_EQ(::kill(old_pid, 0), -1);
    EXPECT_EQ(lifecycle.listed_ids(), std::vector<std::string> {"same-id"});
    EXPECT_EQ(lifecycle.app.host.tooltips().back(), "Vorn (1 agent)");
    auto agents = lifecycle.ok("get_agents");
    EXPECT_EQ(agents[0]["name"], "two");
    EXPECT_EQ(agents[0]["state"]["type"], "Init");
    // The old program's end was told before the new agent arrived: afterwards it would mark the
    // new agent finished on the page.
    auto events = lifecycle.app.host.events();
    // Searches backwards for the latest agent-spawned, the one of the replacement. The loop below
    // then covers just the events that came after it.
    auto spawned = std::find_if(events.rbegin(), events.rend(), [](auto const& e) { return e.name == "agent-spawned"; });
    ASSERT_NE(spawned, events.rend());
    for (auto it = events.rbegin(); it != spawned; ++it)
        EXPECT_NE(it->name, "agent-state-changed");
}

// The counterpart of a successful replacement: when the new program cannot be started, the listed
// agent must not have been touched, so the new one has to be found startable before the old one is
// stopped.
TEST(SpawnAgent, AFailedSpawnUnderAListedIdLeavesThatAgentRunning)
{
    LifecycleFixture lifecycle;
    auto record = lifecycle.app.home.temp() / "first.json";
    std::optional<EnvVar> record_var;
    record_var.emplace("FAKE_AGENT_RECORD", record.string());
    lifecycle.ok("spawn_agent", {{"instruction", ""}, {"name", "one"}, {"agentId", "same-id"}});
    ASSERT_TRUE(lifecycle.wait_for_output("same-id", "READY"));
    int old_pid = read_record(record)["pid"];
    record_var.reset();
    {
        // Confined to this block, so only the failing spawn runs without programs on its PATH.
        EnvVar no_programs("PATH", "/nonexistent");
        EXPECT_EQ(lifecycle.fails("spawn_agent", {{"instruction", ""}, {"name", "two"}, {"agentId", "same-id"}}),
            "Agent binary not found: claude CLI not found in PATH");
    }
    EXPECT_EQ(::kill(old_pid, 0), 0) << "the listed agent's program was stopped for a spawn that failed";
    EXPECT_EQ(lifecycle.listed_ids(), std::vector<std::string> {"same-id"});
    EXPECT_EQ(lifecycle.ok("get_agents")[0]["name"], "one");
    EXPECT_TRUE(lifecycle.app.host.events_named("agent-removed").empty());
    // A live process is not enough: the terminal must still be connected to it, which the echo
    // proves.
    lifecycle.ok("write_pty", {{"agentId", "same-id"}, {"data", "still\n"}});
    EXPECT_TRUE(lifecycle.wait_for_output("same-id", "got:still"));
}

// Fails a spawn at two stages, before and after the worktree exists, and expects the repository to
// look the same as before the spawn both times.
TEST(SpawnAgent, AFailedSpawnInARepositoryRunsNothingAndLeavesNoWorktree)
{
    struct Case {
        char const* name;
        bool take_branch; // the agent's branch exists already: the worktree cannot be made
        bool no_program;  // the worktree is made, then the program cannot start
        std::string text;
    };
    for (auto const& c : std::initializer_list<Case> {
             {"worktree not made", true, false, "Failed to spawn agent process: git worktree add failed: Preparing worktree (new branch 'vorn/a1')\nfatal: a branch named 'vorn/a1' already exists\n"},
             {"program missing", false, true, "Agent binary not found: claude CLI not found in PATH"},
         }) {
        // Each case has its own fixture and repository, so the branch taken in the first cannot
        // disturb the second, which uses the same agent id.
        LifecycleFixture lifecycle;
        TestRepo repo;
        if (c.take_branch)
            repo.git({"branch", "vorn/a1"});
        std::string text;
        {
            // The PATH is changed in one case only and is back before the git checks below. It
            // keeps /usr/bin and /bin so that git is still found and the worktree gets made, which
            // leaves the missing agent program as the thing that fails.
            std::optional<EnvVar> no_programs;
            if (c.no_program)
                no_programs.emplace("PATH", "/nonexistent:" + std::string("/usr/bin:/bin"));
            text = lifecycle.fails("spawn_agent", {{"workspace", repo.dir()}, {"instruction", "edit"}, {"name", "n"}, {"agentId", "a1"}});
        }
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_TRUE(lifecycle.listed_ids().empty()) << c.name;
        EXPECT_TRUE(lifecycle.app.host.events_named("agent-spawned").empty()) << c.name;
        // Git's own list is checked as well as the disk, because deleting a worktree's folder
        // alone would leave its entry behind.
        EXPECT_EQ(repo.git({"worktree", "list", "--porcelain"}).find(".worktrees"), std::string::npos) << c.name;
        EXPECT_TRUE(!fs::exists(repo.path() / ".worktrees" / "vorn") || fs::is_empty(repo.path() / ".worktrees" / "vorn")) << c.name;
        auto branches = repo.git({"branch", "--list", "vorn/*"});
        // A branch that existed beforehand must survive the failed spawn, and one that the spawn
        // made itself must be gone. Cleaning up by name alone would delete the user's branch in
        // the first case.
        EXPECT_EQ(branches.empty(), !c.take_branch) << c.name << ": " << branches;
    }
}

// A spawn's cost is mostly the worktree git makes: before it, one git run answers both the
// workspace's branch and where its exclude file is, for the first spawn as for later ones.
TEST(SpawnAgent, AsksGitOnceBeforeAddingTheWorktree)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    // Records the git runs with their folder and arguments, so the test can count them instead of
    // measuring time.
    test::RecordingGit recorder;
    // Two rounds, because the first spawn also has to write the exclude file, and that must not
    // cost an extra git run.
    for (int round = 0; round < 2; ++round) {
        recorder.clear();
        auto info = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "n"}});
        std::vector<std::vector<std::string>> in_workspace;
        // Only runs in the workspace itself count. Those with another working folder, such as a
        // worktree, are left out.
        for (auto const& call : recorder.calls())
            if (call.cwd == repo.dir())
                in_workspace.push_back(call.arguments);
        ASSERT_EQ(in_workspace.size(), 2u) << "round " << round;
        EXPECT_EQ(in_workspace[0], (std::vector<std::string> {"rev-parse", "--abbrev-ref", "HEAD", "--git-path", "info/exclude"}));
        EXPECT_EQ(in_workspace[1], (std::vector<std::string> {"worktree", "add", "-b", "vorn/" + info["id"].get<std::string>(), info["worktree_path"].get<std::string>(), "HEAD"}));
    }
    auto exclude = read_file(repo.path() / ".git" / "info" / "exclude");
    ASSERT_TRUE(exclude);
    // The entry keeps agents' worktrees from showing up as untracked files in the user's checkout.
    // The info/exclude file belongs to this clone and is not committed.
    EXPECT_NE(exclude->find(".worktrees/\n"), std::string::npos) << *exclude;
}

// Four threads spawn into one repository at once. Each must get a folder of its own, although they
// all start from the same branch and write to the same git directory.
TEST(SpawnAgent, SimultaneousSpawnsIntoOneRepositoryEachGetAWorktree)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    std::vector<std::future<Json>> spawns;
    for (int i = 0; i < 4; ++i)
        spawns.push_back(std::async(std::launch::async, [&] {
            return lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "n"}});
        }));
    std::set<std::string> folders;
    for (auto& spawn : spawns) {
        // get() waits for the thread and rethrows whatever it threw, so a failure there surfaces
        // in the test's own thread.
        auto info = spawn.get();
        // A null path would mean that the agent runs in the workspace itself, as it does in a
        // folder that is no repository.
        ASSERT_TRUE(info["worktree_path"].is_string()) << "an agent ended up in the user's checkout";
        folders.insert(info["worktree_path"]);
    }
    // The set drops duplicates, so a size of 4 proves that no two agents share a folder.
    EXPECT_EQ(folders.size(), 4u);
    EXPECT_EQ(lifecycle.app.host.tooltips().back(), "Vorn (4 agents)");
}

}
}
