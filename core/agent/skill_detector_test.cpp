/*
 * Feeds terminal text to a detector read by read and compares the names it reports, then builds
 * skill folders on disk to check discovery. A name is reported only once a character that cannot
 * belong to it has arrived, so many cases split a name over reads or end it with a blank. The
 * detector keeps the unfinished tail between calls, so each case needs its own detector and its
 * reads must run in order.
 */
#include "agent/skill_detector.h"

#include "base/file_io.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// std::get throws when an event holds another type, so an unexpected kind of event fails the test
// instead of being skipped.
std::vector<std::string> skills_of(std::vector<PtyEvent> const& events)
{
    std::vector<std::string> names;
    for (auto const& event : events)
        names.push_back(std::get<SkillInvoked>(event).skill);
    return names;
}

TEST(SkillDetector, ReportsKnownSkillsAfterASlash)
{
    // Both lists must have the same length: the loop below indexes reported by the number of the
    // read.
    struct Case {
        std::vector<std::string> reads;
        std::vector<std::vector<std::string>> reported; // per read
    };
    std::vector<Case> cases {
        {{"run /review now"}, {{"review"}}},
        {{"run /Review now"}, {{}}},
        {{"run /review"}, {{}}}, // may go on in the next read
        {{"run /review", " next"}, {{}, {"review"}}},
        {{"run /rev", "iew done"}, {{}, {"review"}}},
        {{"/", "review."}, {{}, {"review"}}},
        {{"/123 and /a-1 "}, {{"a-1"}}},
        {{"src/review/file"}, {{"review"}}},
        {{"/review/plan "}, {{"review", "plan"}}},
        {{"/review /review "}, {{"review", "review"}}},
        {{"//review "}, {{"review"}}},
        {{"/home/u/review/x/plan.md"}, {{"review", "plan"}}},
        {{"/x", "review "}, {{}, {}}}, // a run that starts like no skill stays out
        {{"/reviewer "}, {{}}},
        {{"/rev\xc3\xa9 "}, {{}}},
        {{"/re", "vi", "ew "}, {{}, {}, {"review"}}},
        {{"/review", "/plan "}, {{}, {"review", "plan"}}},
        {{"a/b", "/review/", "plan"}, {{}, {"review"}, {}}},
        // A run longer than any name is dropped, also across reads; what follows it still counts.
        {{"/" + std::string(200, 'a'), std::string(100, 'a'), "review /plan "}, {{}, {}, {"plan"}}},
    };
    for (auto const& c : cases) {
        // "123" is a known skill here, yet "/123 " is expected to report nothing: a run that
        // begins with a digit does not count.
        SkillDetector detector({"review", "plan", "a-1", "123"});
        for (size_t i = 0; i < c.reads.size(); ++i)
            EXPECT_EQ(skills_of(detector.analyze(c.reads[i])), c.reported[i]) << c.reads[i];
    }
}

TEST(SkillDetector, FindsTheSlashWhereverItFalls)
{
    // Slashes are looked for sixteen or eight bytes at a time, with the skills' first letters when
    // they are few: a skill at every place in and after such blocks, behind other slashes.
    for (SkillSet skills : {SkillSet {"plan"}, SkillSet {"plan", "apply", "build", "check", "deploy"}})
        for (size_t at = 0; at < 20; ++at) {
            SkillDetector detector(skills);
            // With at = 3 the text is ".../plan /x/u/xxx/plan". The blank ends the first name,
            // while the second touches the end of the read and has to wait for the "." of the next
            // call.
            auto text = std::string(at, '.') + "/plan /x/u/" + std::string(at, 'x') + "/plan";
            EXPECT_EQ(skills_of(detector.analyze(text)), std::vector<std::string> {"plan"}) << at;
            EXPECT_EQ(skills_of(detector.analyze(".")), std::vector<std::string> {"plan"}) << at;
        }
}

TEST(SkillDetector, WithoutSkillsReportsNothing)
{
    SkillDetector detector({});
    EXPECT_TRUE(detector.analyze("/review now").empty());
}

TEST(SkillDetector, DiscoversSkillFoldersInHomeAndWorkspace)
{
    test::IsolatedHome home;
    test::TempDir workspace;
    // A failed ASSERT_TRUE in here leaves only the lambda; the test itself goes on.
    auto make_skill = [](std::filesystem::path const& folder, bool with_file) {
        std::filesystem::create_directories(folder);
        if (with_file) {
            ASSERT_TRUE(write_file_atomic(folder / "SKILL.md", "# skill\n").has_value());
        }
    };
    make_skill(home.home() / ".claude/skills/review", true);
    make_skill(home.home() / ".claude/skills/draft", false); // no SKILL.md
    make_skill(home.home() / ".codex/skills/codex-only", true);
    make_skill(workspace.path() / ".claude/skills/plan", true);
    // The same name as in the home folder: the union below must hold it once.
    make_skill(workspace.path() / ".claude/skills/review", true);
    ASSERT_TRUE(write_file_atomic(home.home() / ".claude/skills/notes", "a file").has_value());
    // The link's target does hold a SKILL.md, so "linked" is left out only for being a link.
    std::filesystem::create_directory_symlink(home.home() / ".claude/skills/review", home.home() / ".claude/skills/linked");

    EXPECT_EQ(discover_skills(AgentType::ClaudeCode, workspace.path()), (SkillSet {"review", "plan"}));
    EXPECT_EQ(discover_skills(AgentType::ClaudeCode, std::nullopt), (SkillSet {"review"}));
    EXPECT_EQ(discover_skills(AgentType::Codex, workspace.path()), (SkillSet {"codex-only"}));
    EXPECT_TRUE(scan_skills_dir(workspace.path() / "missing").empty());
}

}
}
