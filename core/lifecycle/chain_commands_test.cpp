/*
 * Drives the chain commands through the fixture: a test spawns a predecessor, ties successors to
 * it with define_chain and, past the argument checks, ends the predecessor by itself, by a command
 * or after exit_app. Outcomes are read in two places, the link statuses answered by get_chains and
 * the "agent-spawned" events the fixture's host recorded. Successors start some time after the
 * predecessor's end, so the tests wait for an event or poll the statuses before they judge.
 */
#include "support/lifecycle_fixture.h"
#include "support/test_repo.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::LifecycleFixture;
using test::RecordedEvent;
using test::TestRepo;

// Fills in a valid call, with the repository as workspace and a fixed instruction, so that a test
// can then spoil one key at a time. A null type, the default, counts as not given and reads back
// as ClaudeCode.
Json chain_to(TestRepo const& repo, std::string const& predecessor, std::string const& name, Json type = nullptr)
{
    return {{"predecessorId", predecessor}, {"successorWorkspace", repo.dir()}, {"successorInstruction", "next step"},
        {"successorName", name}, {"successorAgentType", type}};
}

// Keeps the order of get_chains. The callers compare whole lists only while all links hang on one
// predecessor, whose links stay in registration order.
std::vector<std::string> statuses(LifecycleFixture& lifecycle)
{
    std::vector<std::string> found;
    for (auto const& link : lifecycle.ok("get_chains"))
        found.push_back(link["status"]);
    return found;
}

// For outcomes that announce no spawn, such as a skipped link, where there is no event to wait
// for. It sleeps 50 ms after each of up to 600 looks, so it gives up after 30 seconds or a little
// more.
bool wait_for_statuses(LifecycleFixture& lifecycle, std::vector<std::string> const& wanted)
{
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (statuses(lifecycle) == wanted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The first recorded spawn with this name, or null when there was none, which lets a test assert
// that a successor never appeared.
Json spawned_named(LifecycleFixture& lifecycle, std::string const& name)
{
    for (auto const& event : lifecycle.app.host.events_named("agent-spawned"))
        if (event.payload["name"] == name)
            return event.payload;
    return nullptr;
}

TEST(DefineChain, ArgumentsAndRefusals)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    std::string const p = lifecycle.spawn_free("p")["id"];
    EXPECT_EQ(lifecycle.fails("define_chain", chain_to(repo, "nobody", "s")), "Agent nobody not found");
    // An empty id gets a message of its own instead of "not found", which no lookup in the agent
    // list would give.
    EXPECT_EQ(lifecycle.fails("define_chain", chain_to(repo, "", "s")),
        "Invalid chain configuration: Predecessor ID cannot be empty");
    EXPECT_EQ(lifecycle.fails("define_chain", chain_to(repo, p, "s", "gpt")), "Unknown agent type: gpt");
    auto missing = chain_to(repo, p, "s");
    missing["successorWorkspace"] = (repo.path() / "gone").string();
    EXPECT_EQ(lifecycle.fails("define_chain", missing),
        "Invalid chain configuration: Successor workspace does not exist: " + (repo.path() / "gone").string());
    auto relative = chain_to(repo, p, "s");
    relative["successorWorkspace"] = "repo";
    EXPECT_EQ(lifecycle.fails("define_chain", relative), "Invalid path: repo is not an absolute path");
    auto nul = chain_to(repo, p, "s");
    // The length 9 counts "go", the NUL and "--yolo" (2 + 1 + 6). Without it the string would end
    // at the NUL and the plain "go" would be accepted.
    nul["successorInstruction"] = std::string("go\0--yolo", 9);
    EXPECT_EQ(lifecycle.fails("define_chain", nul),
        "invalid args `successorInstruction` for command `define_chain`: invalid value: string \"go\\u0000--yolo\", "
        "expected a string without NUL characters");
    auto file = chain_to(repo, p, "s");
    file["successorWorkspace"] = (repo.path() / "README.md").string();
    // The file has to exist before the command runs, or the answer would be the "does not exist"
    // refusal tested above.
    repo.write("README.md", "x");
    EXPECT_EQ(lifecycle.fails("define_chain", file),
        "Invalid chain configuration: Successor workspace is not a folder: " + (repo.path() / "README.md").string());
    // No refused call may leave a link behind; the two-link count below relies on this as well.
    EXPECT_EQ(lifecycle.ok("get_chains"), Json::array());

    auto chain_id = lifecycle.ok("define_chain", chain_to(repo, p, "s"));
    ASSERT_TRUE(chain_id.is_string());
    auto codex_id = lifecycle.ok("define_chain", chain_to(repo, p, "t", "codex"));
    auto links = lifecycle.ok("get_chains");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0]["chain_id"], chain_id);
    EXPECT_EQ(links[0]["predecessor_id"], p);
    EXPECT_EQ(links[0]["status"], "Pending");
    EXPECT_EQ(links[0]["successor_config"],
        Json({{"workspace", repo.dir()}, {"instruction", "next step"}, {"name", "s"}, {"agent_type", "ClaudeCode"}}));
    EXPECT_EQ(links[1]["chain_id"], codex_id);
    EXPECT_EQ(links[1]["successor_config"]["agent_type"], "Codex");
}

// Types "exit" into the predecessor's terminal, so that its program ends without being killed,
// which is the one ending that triggers links. The two links differ in name and type to show that
// each successor gets its own configuration and that they start in definition order.
TEST(Chains, APredecessorThatEndsByItselfStartsItsSuccessorsInOrder)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    auto predecessor = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "p"}});
    std::string id = predecessor["id"];
    lifecycle.ok("define_chain", chain_to(repo, id, "First", "codex"));
    lifecycle.ok("define_chain", chain_to(repo, id, "Second"));
    // READY shows that the program is up before input is sent to it.
    ASSERT_TRUE(lifecycle.wait_for_output(id, "READY"));

    lifecycle.ok("write_pty", {{"agentId", id}, {"data", "exit\n"}});
    ASSERT_TRUE(lifecycle.app.host.wait_for(
        [](std::vector<RecordedEvent> const& events) {
            int spawned = 0;
            for (auto const& event : events)
                spawned += event.name == "agent-spawned";
            // The predecessor's own spawn counts too: 1 + 2 successors = 3. Index 0 below is
            // therefore the predecessor, and the successors are 1 and 2.
            return spawned == 3;
        },
        60000));
    auto spawned = lifecycle.app.host.events_named("agent-spawned");
    auto first = spawned[1].payload;
    EXPECT_EQ(first["name"], "First");
    EXPECT_EQ(spawned[2].payload["name"], "Second");
    EXPECT_EQ(first["agent_type"], "Codex");
    EXPECT_EQ(first["workspace_path"], repo.dir());
    // Branch and worktree carry the successor's new id, so it does not share the predecessor's
    // worktree.
    EXPECT_EQ(first["worktree_branch"], "vorn/" + first["id"].get<std::string>());
    EXPECT_EQ(fs::path(first["worktree_path"].get<std::string>()).parent_path(), repo.path() / ".worktrees" / "vorn");
    // Read as spawn_agent reads it, and counted in the tray.
    EXPECT_EQ(first["source_branch"], "main");
    // Three, because an agent whose program ended by itself stays listed beside its two
    // successors.
    EXPECT_EQ(lifecycle.app.host.tooltips().back(), "Vorn (3 agents)");
    // No polling is needed here: links are marked Triggered before their configurations are handed
    // out, so before any successor can be announced.
    EXPECT_EQ(statuses(lifecycle), (std::vector<std::string> {"Triggered", "Triggered"}));

    // A successor is a predecessor like any other.
    std::string first_id = first["id"];
    lifecycle.ok("define_chain", chain_to(repo, first_id, "Third"));
    ASSERT_TRUE(lifecycle.wait_for_output(first_id, "READY"));
    lifecycle.ok("write_pty", {{"agentId", first_id}, {"data", "exit\n"}});
    ASSERT_TRUE(lifecycle.app.host.wait_for(
        [](std::vector<RecordedEvent> const& events) {
            for (auto const& event : events)
                if (event.name == "agent-spawned" && event.payload["name"] == "Third")
                    return true;
            return false;
        },
        60000));
}

// Both commands kill the program, so its end does not count as its own and the link must go to
// Skipped. Each command gets a fresh fixture, which keeps the links and events of one round out of
// the other.
TEST(Chains, KilledPredecessorsSkipTheirLinks)
{
    for (std::string command : {"stop_agent", "remove_agent"}) {
        LifecycleFixture lifecycle;
        TestRepo repo;
        auto predecessor = lifecycle.spawn_free("p");
        std::string id = predecessor["id"];
        lifecycle.ok("define_chain", chain_to(repo, id, "Successor"));
        lifecycle.ok(command, {{"agentId", id}});
        // Waiting for Skipped comes first: a link that has left Pending cannot fire later, so the
        // missing spawn checked next is final and not merely early.
        EXPECT_TRUE(wait_for_statuses(lifecycle, {"Skipped"})) << command;
        EXPECT_TRUE(spawned_named(lifecycle, "Successor").is_null()) << command;
    }
}

TEST(Chains, NoSuccessorStartsOnceVornShutsDown)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    auto predecessor = lifecycle.spawn_free("p");
    std::string id = predecessor["id"];
    lifecycle.ok("define_chain", chain_to(repo, id, "Successor"));
    ASSERT_TRUE(lifecycle.wait_for_output(id, "READY"));

    // The fixture records the exit status and goes on answering commands, so the predecessor is
    // still running and can be ended by hand below.
    lifecycle.ok("exit_app");
    ASSERT_EQ(lifecycle.app.host.exit_status(), 0);
    // The program now ends by itself while Vorn goes down.
    lifecycle.ok("write_pty", {{"agentId", id}, {"data", "exit\n"}});
    // Once this event is in, the end of the program has been noticed; watching the link before
    // that would prove nothing.
    ASSERT_TRUE(lifecycle.wait_for_event_of("agent-state-changed", id));
    // A working task would mark the link Triggered within moments of the notice (long before the
    // successor itself starts); give a faulty one time to show itself.
    for (int look = 0; look < 30; ++look) {
        // The link must stay Pending, neither Triggered nor Skipped, on all 30 looks, about three
        // seconds in total.
        ASSERT_EQ(statuses(lifecycle), std::vector<std::string> {"Pending"});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(spawned_named(lifecycle, "Successor").is_null());
    EXPECT_EQ(statuses(lifecycle), std::vector<std::string> {"Pending"});
}

}
}
