// Every command of the table with malformed arguments: each call is answered, a rejection is a
// readable text, and the program keeps answering. The required keys of each command are found by
// asking it: a call without a key names the first missing one.

#include "base/answer_text.h"
#include "commands/commands.h"
#include "support/app_fixture.h"
#include "support/git_agent_fixture.h"
#include "support/test_repo.h"

#include <gtest/gtest.h>
#include <regex>

using namespace vorn;
using namespace vorn::test;

namespace {

// The kinds of malformed values every argument is tried with.
std::vector<std::pair<std::string, Json>> malformed_values()
{
    Json deep = Json::array();
    for (int i = 0; i < 200; ++i)
        deep = Json::array({std::move(deep)});
    std::string huge(1 << 20, 'x');
    huge.replace(10, 6, "\n\r\t\x1b[2J");
    return {
        {"null", nullptr},
        {"boolean", true},
        {"negative integer", -1},
        {"fraction", 1.5},
        {"huge number", 1e300},
        {"largest unsigned", std::numeric_limits<uint64_t>::max()},
        {"empty text", ""},
        {"text with control characters", "a\nb\x1b[31m\x7f"},
        {"option-like text", "--output=/tmp/vorn-fuzz-written"},
        {"relative path", "../../etc/passwd"},
        {"megabyte text", huge},
        {"mixed list", Json::array({1, "x", nullptr})},
        {"object", Json {{"a", 1}}},
        {"deep nesting", deep},
    };
}

// Values a reader might accept, tried in turn to get past a key and find the next one.
std::vector<Json> plausible_values() { return {"fuzz-value", Json::array({"fuzz-value"}), 1, true, Json::object()}; }

std::optional<std::string> missing_key(std::string_view command, CallResult const& result)
{
    if (result.ok)
        return std::nullopt;
    std::regex const pattern("invalid args `([A-Za-z0-9_]+)` for command `" + std::string(command)
        + "`: command " + std::string(command) + " missing required key ([A-Za-z0-9_]+)");
    std::smatch match;
    auto text = result.error_text();
    if (!std::regex_match(text, match, pattern))
        return std::nullopt;
    return match[1].str();
}

bool complains_about(CallResult const& result, std::string const& key)
{
    return !result.ok && result.error_text().starts_with("invalid args `" + key + "`");
}

void expect_readable_answer(CallResult const& result, std::string const& what)
{
    if (result.ok)
        return;
    ASSERT_TRUE(result.value.is_string()) << what << ": " << dump_json(result.value).substr(0, 300);
    auto text = result.value.get<std::string>();
    EXPECT_FALSE(text.empty()) << what;
    // An argument repeated in the text is cut to a readable length.
    EXPECT_LT(text.size(), 2000u) << what << ": " << text.substr(0, 300);
    EXPECT_EQ(text.find("Internal error"), std::string::npos) << what << ": " << text;
}

}

TEST(CommandFuzz, EveryCommandAnswersMalformedArgumentsWithAClearText)
{
    AppFixture app;
    // Relative paths among the values resolve in an empty folder of the test's own, never in the
    // repository the tests run from.
    TempDir folder;
    auto const previous_folder = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    auto values = malformed_values();
    for (auto const* spec : command_table()) {
        std::string const name(spec->name);
        // A command must not take anything but an object for its arguments.
        for (Json args : {Json(nullptr), Json::array({1}), Json("x"), Json(5)}) {
            auto result = app.call(name, args);
            ASSERT_TRUE(result.found) << name;
            expect_readable_answer(result, name + " with arguments " + dump_json(args));
        }

        Json args = Json::object();
        for (int round = 0; round < 8; ++round) {
            auto result = app.call(name, args);
            expect_readable_answer(result, name + " with " + dump_json(args).substr(0, 200));
            auto key = missing_key(name, result);
            if (!key)
                break;
            for (auto const& [kind, value] : values) {
                Json malformed = args;
                malformed[*key] = value;
                expect_readable_answer(app.call(name, malformed), name + " with `" + *key + "` as " + kind);
            }
            // A value of the right type, to reach the next required key.
            bool passed = false;
            for (auto const& candidate : plausible_values()) {
                Json next = args;
                next[*key] = candidate;
                auto attempt = app.call(name, next);
                expect_readable_answer(attempt, name + " with `" + *key + "` as " + dump_json(candidate));
                if (!complains_about(attempt, *key)) {
                    args = std::move(next);
                    passed = true;
                    break;
                }
            }
            if (!passed)
                break;
        }
        // The program is alive: another command still answers.
        auto alive = app.call("get_agents");
        ASSERT_TRUE(alive.ok) << "after " << name << ": " << alive.error_text();
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/vorn-fuzz-written"));
    std::filesystem::current_path(previous_folder);
}

// The arguments that reach git (branch and remote names, paths in a commit): git's complaint
// repeats them, and the text that reaches the page shows them as other argument errors do.
TEST(CommandFuzz, GitComplaintsRepeatTheCallsArgumentsReadably)
{
    AppFixture app;
    TestRepo repo({.with_remote = true});
    auto const head = repo.git({"rev-parse", "HEAD"});
    std::string const workspace = repo.dir();
    struct Target {
        std::string command;
        Json args; // the malformed text goes to the key "?"
    };
    std::vector<Target> const targets {
        {"get_workspace_branch_diff", {{"workspacePath", workspace}, {"targetBranch", "?"}}},
        {"get_workspace_branch_file_diff", {{"workspacePath", workspace}, {"filePath", "README.md"}, {"targetBranch", "?"}}},
        {"get_branch_commits", {{"workspacePath", workspace}, {"targetBranch", "?"}}},
        {"push_branch", {{"workspacePath", workspace}, {"branch", "?"}}},
        {"push_branch", {{"workspacePath", workspace}, {"remote", "?"}}},
        {"get_commit_file_diff", {{"workspacePath", workspace}, {"commitHash", head}, {"filePath", "?"}}},
    };
    std::string const marked = "bad\nname\x1b[31m\x7f";
    std::vector<std::pair<std::string, std::string>> const values {
        {"control characters", marked},
        {"ten kilobytes", std::string(10'000, 'n')},
        {"ten kilobytes after control characters", marked + std::string(10'000, 'n')},
        {"megabyte text", std::string(1 << 20, 'm')},
    };
    for (auto const& target : targets) {
        for (auto const& [kind, value] : values) {
            Json args = target.args;
            for (auto& [key, entry] : args.items())
                if (entry == "?")
                    entry = value;
            auto what = target.command + " with " + kind + " in " + dump_json(target.args);
            auto result = app.call(target.command, args);
            expect_readable_answer(result, what);
            // A push that git refused answers with git's text inside its result.
            std::string text = result.ok ? "" : result.error_text();
            if (result.ok && result.value.is_object() && result.value.contains("error") && result.value["error"].is_string())
                text = result.value["error"].get<std::string>();
            for (std::string_view raw : {"bad\n", "\x1b", "\x7f"})
                EXPECT_EQ(text.find(raw), std::string::npos) << what << ": " << text.substr(0, 300);
            EXPECT_LT(text.size(), 2000u) << what << ": " << text.substr(0, 300);
        }
    }
    EXPECT_TRUE(app.call("get_agents").ok);
}

// Whatever a command put into its failure (a megabyte hash with control characters, ten thousand
// file names), the page gets a short text with its control characters escaped.
TEST(CommandFuzz, FailuresReachThePageShortAndEscaped)
{
    GitAgentFixture fixture;
    fixture.add_agent("agent-1");
    std::string const marked = "\x01\x1b[2J\x7f";
    std::vector<std::string> names;
    for (int i = 0; i < 1'000; ++i)
        names.push_back("missing-" + std::to_string(i) + marked + ".txt");
    struct Case {
        std::string command;
        Json args;
    };
    std::vector<Case> const cases {
        {"undo_last_commit", {{"agentId", "agent-1"}, {"expectedHash", marked + std::string(1 << 20, 'f')}}},
        {"cherry_pick_files", {{"agentId", "agent-1"}, {"files", names}}},
    };
    for (auto const& [command, args] : cases) {
        auto result = fixture.app.call(command, args);
        ASSERT_FALSE(result.ok) << command;
        auto text = result.error_text();
        EXPECT_LE(text.size(), 4 * max_answer_error_characters) << command;
        for (std::string_view raw : {"\x01", "\x1b", "\x7f"})
            EXPECT_EQ(text.find(raw), std::string::npos) << command << ": " << text.substr(0, 300);
    }
}

// An id that names no agent, and a folder that is no repository, get the texts they get
// everywhere else, and nothing is started for them.
TEST(CommandFuzz, UnknownAgentsAndFoldersOutsideRepositoriesAreRefused)
{
    AppFixture app;
    TempDir plain;
    struct Case {
        std::string command;
        Json args;
        std::string starts_with;
    };
    std::vector<Case> const cases {
        {"run_command", {{"agentId", "nobody"}, {"command", "true"}, {"cwd", plain.path().string()}}, "Agent nobody not found"},
        {"run_command", {{"agentId", "../../etc"}, {"command", "true"}, {"cwd", plain.path().string()}}, "Agent ../../etc not found"},
        {"run_command", {{"agentId", std::string(1 << 20, 'a')}, {"command", "true"}, {"cwd", plain.path().string()}}, "Agent aaaa"},
        {"define_chain", {{"predecessorId", "nobody"}, {"successorWorkspace", plain.path().string()}, {"successorInstruction", "go"}, {"successorName", "Next"}}, "Agent nobody not found"},
        {"infer_title", {{"agentId", "nobody"}, {"message", "fix the build"}}, "Agent nobody not found"},
        {"get_workspace_branch_diff", {{"workspacePath", "/"}}, "Not a git repository: "},
        {"get_workspace_branch_diff", {{"workspacePath", "/etc"}}, "Not a git repository: "},
        {"get_workspace_branch_diff", {{"workspacePath", plain.path().string()}}, "Not a git repository: "},
    };
    for (auto const& [command, args, starts_with] : cases) {
        auto result = app.call(command, args);
        ASSERT_FALSE(result.ok) << command << " " << dump_json(args).substr(0, 200);
        EXPECT_TRUE(result.error_text().starts_with(starts_with)) << command << ": " << result.error_text().substr(0, 300);
        EXPECT_LT(result.error_text().size(), 200u) << command;
    }
    EXPECT_TRUE(app.state->run_records.records().empty());
    EXPECT_TRUE(app.call("get_chains").value.empty());
}
