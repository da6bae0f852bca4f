/*
 * Tests the chain map and the JSON form of its links directly, without agents or commands. The map
 * tests register links against a temporary folder, since registration looks at the disk, then fire
 * them and check both the configurations answered and the statuses left behind. The JSON tests
 * compare exact text when writing, and accepted forms and exact error messages when reading.
 */
#include "lifecycle/chain_map.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vorn {
namespace {

namespace fs = std::filesystem;

// Only workspace and name vary; the name is what the tests use to tell links apart.
SuccessorConfig config_in(fs::path const& workspace, std::string name)
{
    return SuccessorConfig {workspace, "do it", std::move(name), AgentType::Codex};
}

TEST(ChainMap, RegisterRefusesAnEmptyPredecessorAndAMissingWorkspace)
{
    test::TempDir dir;
    ChainMap map;
    auto empty = register_chain(map, "", config_in(dir.path(), "s"));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().shown(), "Invalid chain configuration: Predecessor ID cannot be empty");
    auto missing = register_chain(map, "p", config_in(dir.path() / "gone", "s"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().shown(),
        "Invalid chain configuration: Successor workspace does not exist: " + (dir.path() / "gone").string());
    // Checks that a refusal leaves no empty list under "p" either, which an early map["p"] would
    // create.
    EXPECT_TRUE(map.empty());
    // The successor works in the workspace: a file will not do, nor a relative path. Blanks are a
    // valid predecessor id.
    std::ofstream {dir.path() / "file"};
    auto file = register_chain(map, "p", config_in(dir.path() / "file", "s"));
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().shown(),
        "Invalid chain configuration: Successor workspace is not a folder: " + (dir.path() / "file").string());
    // "file" is refused for being relative before the disk is asked, so it does not matter whether
    // such a file exists in the current folder.
    auto relative = register_chain(map, "p", config_in("file", "s"));
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error().shown(), "Invalid path: file is not an absolute path");
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(register_chain(map, " ", config_in(dir.path(), "s")));
}

// Uses two predecessors, so that "p" can end by itself and "q" by a kill, and then repeats each
// call to show that a link moves on only once.
TEST(ChainMap, LinksFireOnceInDefinitionOrderOrAreSkipped)
{
    test::TempDir dir;
    ChainMap map;
    auto first = register_chain(map, "p", config_in(dir.path(), "first"));
    auto second = register_chain(map, "p", config_in(dir.path(), "second"));
    ASSERT_TRUE(first && second);
    // Ids must differ even between links of the same predecessor.
    EXPECT_NE(*first, *second);
    ASSERT_TRUE(register_chain(map, "q", config_in(dir.path(), "other")));

    // A predecessor without links is ordinary, not an error: it answers nothing.
    EXPECT_TRUE(trigger_chain_successors(map, "nobody", true).empty());
    auto fired = trigger_chain_successors(map, "p", true);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].name, "first");
    EXPECT_EQ(fired[1].name, "second");
    // Both links are Triggered by now, so the same notice given twice starts no second pair.
    EXPECT_TRUE(trigger_chain_successors(map, "p", true).empty());

    EXPECT_TRUE(trigger_chain_successors(map, "q", false).empty());
    // Skipping is final: a later success does not revive the link.
    EXPECT_TRUE(trigger_chain_successors(map, "q", true).empty());

    std::map<std::string, ChainStatus> status;
    // Collected by name because the map is unordered and the links of "p" and "q" may come out in
    // either order.
    for (auto const& link : collect_chain_links(map))
        status[link.successor_config.name] = link.status;
    EXPECT_EQ(status["first"], ChainStatus::Triggered);
    EXPECT_EQ(status["second"], ChainStatus::Triggered);
    EXPECT_EQ(status["other"], ChainStatus::Skipped);
}

TEST(ChainLinkJson, WritesInDeclarationOrderAndReadsBack)
{
    ChainLink link {"c-1", "p-1", SuccessorConfig {"/home/u/repo", "", "Next", AgentType::Codex}, ChainStatus::Skipped};
    auto json = chain_link_to_json(link);
    ASSERT_TRUE(json);
    // Compares the text and not parsed values, since only the text shows the order of the keys.
    // The empty instruction must be written too, not left out.
    EXPECT_EQ(json->dump(),
        R"({"chain_id":"c-1","predecessor_id":"p-1","successor_config":{"workspace":"/home/u/repo","instruction":"",)"
        R"("name":"Next","agent_type":"Codex"},"status":"Skipped"})");
    auto back = chain_link_from_json(Json::parse(json->dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, link);

    // The byte 0xff never occurs in valid UTF-8, so writing must fail rather than store an altered
    // path.
    link.successor_config.workspace = std::string("/bad\xff");
    EXPECT_FALSE(chain_link_to_json(link));
}

TEST(ChainLinkJson, ReadingRules)
{
    // Out of declaration order and with an unknown key, so every case that uses it also shows that
    // neither matters in an object.
    auto config = R"({"name":"n","agent_type":"ClaudeCode","workspace":"/w","instruction":"i","extra":{"x":1}})";
    struct Case {
        std::string text;
        std::optional<std::string> error; // nullopt: reads
    };
    // The first two cases read: an object with shuffled keys, then an array whose status is an
    // object with a null value. The others fail in one way each: an array one value short, a
    // missing key, a status in lower case and an agent type that is not a variant name.
    for (auto const& [text, error] : std::initializer_list<Case> {
             {std::string(R"({"status":"Pending","successor_config":)") + config + R"(,"predecessor_id":"p","chain_id":"c"})",
                 std::nullopt},
             {std::string(R"(["c","p",)") + config + R"(,{"Triggered":null}])", std::nullopt},
             {std::string(R"(["c","p",)") + config + "]", "invalid length 3, expected struct ChainLink with 4 elements"},
             {std::string(R"({"chain_id":"c","predecessor_id":"p","successor_config":)") + config + "}",
                 "missing field `status`"},
             {std::string(R"({"chain_id":"c","predecessor_id":"p","status":"pending","successor_config":)") + config + "}",
                 "unknown variant `pending`, expected one of `Pending`, `Triggered`, `Skipped` or `Failed`"},
             {R"({"chain_id":"c","predecessor_id":"p","status":"Failed","successor_config":{"workspace":"/w","instruction":"i","name":"n","agent_type":"claude"}})",
                 "unknown variant `claude`, expected `ClaudeCode` or `Codex`"},
         }) {
        auto read = chain_link_from_json(Json::parse(text));
        if (error) {
            // Leaves the whole test when a bad text reads, as there would be no error to compare
            // on the next line.
            ASSERT_FALSE(read) << text;
            EXPECT_EQ(read.error().shown(), *error);
        } else {
            // The streamed part is evaluated only if the expectation fails, so error() is asked
            // only of a failed read.
            EXPECT_TRUE(read) << text << ": " << read.error().shown();
        }
    }
}

}
}
