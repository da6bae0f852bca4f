/*
 * Drives the agent commands through the lifecycle fixture, with fake agent programs in place of
 * real ones, and checks their answers together with the events and tooltips that reach the
 * recording host.
 */
#include "support/lifecycle_fixture.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::EnvVar;
using test::LifecycleFixture;
using test::RecordedEvent;

TEST(AgentCommands, AvailableAgentTypesFollowWhatCanStart)
{
    LifecycleFixture lifecycle;
    EXPECT_EQ(lifecycle.ok("get_available_agent_types"), Json({"ClaudeCode", "Codex"}));

    // The fixture stays the same while PATH changes, so the list has to be worked out at each call
    // and not remembered from the first.
    test::TempDir only_codex;
    fs::create_symlink(fs::path(VORN_FAKE_BIN_DIR) / "codex", only_codex.path() / "codex");
    {
        EnvVar path("PATH", only_codex.path().string());
        EXPECT_EQ(lifecycle.ok("get_available_agent_types"), Json({"Codex"}));
    }
    test::TempDir nothing;
    EnvVar path("PATH", nothing.path().string());
    EXPECT_EQ(lifecycle.ok("get_available_agent_types"), Json::array());
}

TEST(AgentCommands, InferTitleAnswersAtOnceAndTheTitleArrivesAsAnEvent)
{
    LifecycleFixture lifecycle;
    EnvVar mode("FAKE_AGENT_MODE", "reply");
    EnvVar reply("FAKE_AGENT_REPLY", "Fix the login bug\n");
    // Blank messages start nothing; an id that names no agent is refused.
    lifecycle.ok("spawn_agent", {{"instruction", ""}, {"name", "blank"}, {"agentId", "blank"}});
    lifecycle.ok("spawn_agent", {{"instruction", ""}, {"name", "listed"}, {"agentId", "listed"}});
    EXPECT_EQ(lifecycle.fails("infer_title", {{"agentId", "unlisted"}, {"message", "fix login"}}), "Agent unlisted not found");
    // The no-break space counts as white space too, so this message is blank.
    EXPECT_EQ(lifecycle.ok("infer_title", {{"agentId", "blank"}, {"message", " \n\t\u00a0"}}), Json(nullptr));
    EXPECT_EQ(lifecycle.ok("infer_title", {{"agentId", "listed"}, {"message", "  fix login  "}}), Json(nullptr));
    // The command has already answered null, so the title must be waited for, here up to 60
    // seconds.
    ASSERT_TRUE(lifecycle.app.host.wait_for(
        [](std::vector<RecordedEvent> const& events) {
            for (auto const& event : events)
                if (event.name == "agent-event" && event.payload["agent_id"] == "listed")
                    return true;
            return false;
        },
        60000));
    // The blank request was sent before the listed one, whose title has arrived by now, and still
    // no event may name it.
    for (auto const& event : lifecycle.app.host.events_named("agent-event")) {
        EXPECT_NE(event.payload["agent_id"], "blank");
        if (event.payload["agent_id"] == "listed") {
            // The reply's closing line break is not part of the title.
            EXPECT_EQ(event.payload["event"], Json({{"type", "TitleInferred"}, {"title", "Fix the login bug"}}));
        }
    }
}

TEST(AgentCommands, GetAgentsListsInSpawnOrder)
{
    LifecycleFixture lifecycle;
    EXPECT_EQ(lifecycle.ok("get_agents"), Json::array());
    auto first = lifecycle.spawn_free("one");
    auto second = lifecycle.spawn_free("two");
    auto agents = lifecycle.ok("get_agents");
    ASSERT_EQ(agents.size(), 2u);
    EXPECT_EQ(agents[0]["id"], first["id"]);
    EXPECT_EQ(agents[1]["name"], "two");
    // One tooltip per spawn, singular for the first; listing the agents adds none.
    EXPECT_EQ(lifecycle.app.host.tooltips(), (std::vector<std::string> {"Vorn (1 agent)", "Vorn (2 agents)"}));
}

}
}
