/*
 * Pins the written form of AgentInfo: records built in memory are written as compact text,
 * indented text or Json and compared with literals, and text is read back into records. Timestamp
 * digits, accepted spellings and the wording of errors count as part of the format too, so a
 * change to the writer or the reader shows up as a literal that no longer matches. No test touches
 * the disk or depends on another.
 */
#include "agent/agent_info.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using namespace std::chrono;

// Fills the fifteen members that are written out and leaves merged_commit and restored_edits
// empty. Those two have no key in the expected text, so a value in them would be lost on the way
// and the comparison of the whole record after reading back would fail.
AgentInfo full_record()
{
    AgentInfo info;
    info.id = "0b6f2a9e-5d1c-4a3e-9f4b-2c8d7e6a5b4c";
    info.name = "Fix login";
    info.state = AgentState::error("boom");
    info.agent_type = AgentType::Codex;
    info.workspace_path = "/home/u/repo";
    info.worktree_path = "/home/u/repo/.worktrees/vorn/fix-login";
    info.started_at = Timestamp(sys_days(2026y / 3 / 1) + 9h + 15min + 2s + 123456789ns);
    info.files_changed = 7;
    info.source_branch = "main";
    info.worktree_branch = "vorn/fix-login";
    info.git_status = GitStatus::PrCreated;
    info.commit_hash = "abc123";
    info.pr_url = "https://example.com/pr/1";
    info.pre_merge_hash = "def456";
    info.merge_timestamp = 1767225600;
    return info;
}

TEST(AgentInfo, WritesKeysInRecordOrderAndReadsBackTheSameRecord)
{
    auto info = full_record();
    auto text = serialize_agent_info(info);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text,
        R"({"id":"0b6f2a9e-5d1c-4a3e-9f4b-2c8d7e6a5b4c","name":"Fix login","state":{"type":"Error","message":"boom"},)"
        R"("agent_type":"Codex","workspace_path":"/home/u/repo","worktree_path":"/home/u/repo/.worktrees/vorn/fix-login",)"
        R"("started_at":"2026-03-01T09:15:02.123456789Z","files_changed":7,"source_branch":"main",)"
        R"("worktree_branch":"vorn/fix-login","git_status":"PrCreated","commit_hash":"abc123",)"
        R"("pr_url":"https://example.com/pr/1","pre_merge_hash":"def456","merge_timestamp":1767225600})");
    auto back = deserialize_agent_info(*text);
    ASSERT_TRUE(back.has_value()) << back.error().shown();
    EXPECT_EQ(*back, info);
}

TEST(AgentInfo, FreeAgentWritesNullsAndInitHasOnlyItsType)
{
    AgentInfo info;
    info.id = "a";
    info.name = "Free Agent";
    info.started_at = Timestamp(sys_days(2026y / 1 / 1));
    auto json = agent_info_to_json(info);
    ASSERT_TRUE(json.has_value());
    EXPECT_TRUE((*json)["workspace_path"].is_null());
    EXPECT_TRUE((*json)["merge_timestamp"].is_null());
    // The whole object is compared, so an empty message key beside the type would fail: a message
    // is written for Error alone.
    EXPECT_EQ((*json)["state"], Json({{"type", "Init"}}));
    EXPECT_EQ((*json)["git_status"], "None");
    EXPECT_EQ((*json)["started_at"], "2026-01-01T00:00:00Z");
}

TEST(AgentInfo, PrettyFormIndentsInsideAnEnclosingDocument)
{
    AgentInfo info;
    info.id = "a";
    info.name = "n";
    info.started_at = Timestamp(sys_days(2026y / 1 / 1));
    // Level 2 stands for four blanks, so the members sit one level deeper at six and the closing
    // brace at four. The opening brace gets none, because it follows whatever the enclosing
    // document has already put on that line.
    auto text = serialize_agent_info_pretty(info, 2);
    ASSERT_TRUE(text.has_value());
    // The 40 characters are 2 for the brace and newline, 17 for the id line, 19 for the name line
    // and the first 2 blanks of the next.
    EXPECT_EQ(text->substr(0, 40), "{\n      \"id\": \"a\",\n      \"name\": \"n\",\n  ");
    EXPECT_TRUE(text->ends_with("\n      \"merge_timestamp\": null\n    }")) << *text;
}

TEST(AgentInfo, PathThatIsNotUtf8CannotBeWritten)
{
    AgentInfo info;
    info.workspace_path = std::filesystem::path("/tmp/\xff");
    auto text = serialize_agent_info(info);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().shown(), "path contains invalid UTF-8 characters");
}

// Fractions come in groups of three digits: none, 3, 6 or 9, whichever is the smallest that loses
// nothing. 123456700ns would fit in seven digits but is written with nine. Each text is parsed
// again, so both directions must agree to the nanosecond.
TEST(AgentInfo, StartTimeFractionUsesTheFewestExactDigits)
{
    auto base = Timestamp(sys_days(2026y / 3 / 1) + 9h + 15min + 2s);
    struct Case {
        nanoseconds fraction;
        char const* text;
    };
    for (auto const& c : {Case {0ns, "2026-03-01T09:15:02Z"}, Case {123ms, "2026-03-01T09:15:02.123Z"},
             Case {123456us, "2026-03-01T09:15:02.123456Z"}, Case {123456700ns, "2026-03-01T09:15:02.123456700Z"},
             Case {1ns, "2026-03-01T09:15:02.000000001Z"}}) {
        EXPECT_EQ(format_rfc3339(base + c.fraction), c.text);
        EXPECT_EQ(parse_rfc3339(c.text), base + c.fraction);
    }
}

TEST(AgentInfo, ReadsTheFormsItMustAccept)
{
    std::string minimal = R"("id":"a","name":"n","state":{"type":"Idle"},"files_changed":0)";
    struct Case {
        std::string text;
        std::function<void(AgentInfo const&)> check;
    };
    // Members that may be missing take the defaults of the struct; a time with an offset is turned
    // into UTC, so 02:00 at +02:00 becomes 00:00Z; the keys of state may come in either order;
    // unknown keys are passed over whole, nested values included.
    std::vector<Case> cases {
        {"{" + minimal + R"(,"started_at":"2026-01-01T00:00:00Z"})",
            [](AgentInfo const& info) {
                EXPECT_EQ(info.agent_type, AgentType::ClaudeCode);
                EXPECT_EQ(info.git_status, GitStatus::None);
                EXPECT_EQ(info.state, AgentState::idle());
                EXPECT_FALSE(info.workspace_path || info.worktree_path || info.source_branch || info.merge_timestamp);
            }},
        {"{" + minimal + R"(,"started_at":"2026-01-01T02:00:00+02:00"})",
            [](AgentInfo const& info) { EXPECT_EQ(format_rfc3339(info.started_at), "2026-01-01T00:00:00Z"); }},
        {R"({"id":"a","name":"n","state":{"message":"bad","type":"Error"},"files_changed":0,"started_at":"2026-01-01T00:00:00Z"})",
            [](AgentInfo const& info) { EXPECT_EQ(info.state, AgentState::error("bad")); }},
        {"{" + minimal + R"(,"started_at":"2026-01-01T00:00:00Z","future":{"a":[1,2]},"workspace_path":null})",
            [](AgentInfo const& info) { EXPECT_FALSE(info.workspace_path); }},
        {R"(["a","n",["Idle"],"Codex",null,null,"2026-01-01T00:00:00Z",3])",
            [](AgentInfo const& info) {
                // In the array form values go by position in the record's order: "Codex" is
                // fourth, the two nulls are the paths and 3 is files_changed. The members after it
                // may be left off, and state is an array too, holding just its variant name.
                EXPECT_EQ(info.agent_type, AgentType::Codex);
                EXPECT_EQ(info.files_changed, 3u);
            }},
    };
    for (auto const& c : cases) {
        auto info = deserialize_agent_info(c.text);
        ASSERT_TRUE(info.has_value()) << c.text << ": " << info.error().shown();
        c.check(*info);
    }
}

TEST(AgentInfo, RejectsMalformedRecordsWithTheReadersText)
{
    std::string rest = R"("name":"n","files_changed":0,"started_at":"2026-01-01T00:00:00Z")";
    struct Case {
        std::string text;
        std::string error;
    };
    // Each record breaks one rule, so just one message can apply. "claude" fails here although
    // parse_agent_type takes it: a stored record must use the written name ClaudeCode.
    std::vector<Case> cases {
        {R"({"id":"a","id":"b",)" + rest + R"(,"state":{"type":"Idle"}})", "duplicate field `id`"},
        {R"({"id":"a",)" + rest + R"(,"state":{"type":"Idle","type":"Init"}})", "duplicate field `type`"},
        {R"({"id":"a","name":"n","state":{"type":"Idle"},"started_at":"2026-01-01T00:00:00Z"})", "missing field `files_changed`"},
        {R"({"id":"a",)" + rest + R"(,"state":{"type":"Error"}})", "missing field `message`"},
        {R"({"id":"a",)" + rest + R"(,"state":{"message":"x"}})", "missing field `type`"},
        {R"({"id":"a",)" + rest + R"(,"state":{"type":"Busy"}})", "unknown variant `Busy`, expected one of `Init`, `Idle`, `Error`"},
        {R"({"id":"a",)" + rest + R"(,"state":{"type":"Idle"},"agent_type":"claude"})", "unknown variant `claude`, expected `ClaudeCode` or `Codex`"},
        {R"({"id":5,)" + rest + R"(,"state":{"type":"Idle"}})", "invalid type: integer `5`, expected a string"},
        {R"({"id":null,)" + rest + R"(,"state":{"type":"Idle"}})", "invalid type: null, expected a string"},
        {R"({"id":"a","name":"n","files_changed":0,"started_at":"yesterday","state":{"type":"Idle"}})", "input contains invalid characters: `yesterday`"},
    };
    for (auto const& c : cases) {
        auto info = deserialize_agent_info(c.text);
        ASSERT_FALSE(info.has_value()) << c.text;
        EXPECT_EQ(info.error().shown(), c.error) << c.text;
    }
}

TEST(AgentInfo, ParsesAgentTypeNamesExactly)
{
    struct Case {
        char const* text;
        std::optional<AgentType> type;
    };
    // Spellings must match whole: nothing is trimmed or folded to lower case, so " codex" and
    // "CODEX" give no type.
    for (auto const& c : {Case {"claude", AgentType::ClaudeCode}, Case {"ClaudeCode", AgentType::ClaudeCode},
             Case {"claude_code", AgentType::ClaudeCode}, Case {"codex", AgentType::Codex}, Case {"Codex", AgentType::Codex},
             Case {"Claude", std::nullopt}, Case {"CODEX", std::nullopt}, Case {" codex", std::nullopt}, Case {"", std::nullopt}})
        EXPECT_EQ(parse_agent_type(c.text), c.type) << c.text;
}

}
}
