/*
 * Runs text generation and title inference against a real git repository with one commit and fake
 * agent programs steered by FAKE_AGENT_ environment variables. Each run is judged from two sides:
 * the events a RecordingHost collected, and the JSON record the started program left of its name,
 * folder, arguments and pid. The runs of a test share one record path, so a test that must prove a
 * program did or did not run removes the file first. Prompt texts, workspace ids and title
 * cleaning are checked by direct calls, without a repository.
 */
#include "agent/generated_texts.h"

#include "agent/title_inference.h"
#include "base/file_io.h"
#include "support/test_env.h"
#include "support/whole_file.h"

#include <csignal>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using namespace std::chrono_literals;

TEST(GenerationPrompts, FillTheFixedTextsWithStatsAndACutDiff)
{
    EXPECT_EQ(build_commit_message_prompt(" a.txt | 1 +\n", "+x\n"),
        "Generate a concise git commit message for these changes.\n"
        "Rules:\n"
        "- First line: imperative mood summary, max 72 characters\n"
        "- Then a blank line\n"
        "- Then 1-3 bullet points describing key changes (use - prefix)\n"
        "- No quotes, backticks, or markdown formatting around the message\n"
        "- No lead-in like \"Here's a commit message\" \xE2\x80\x94 output ONLY the message\n"
        "\n"
        "Diff stats:\n"
        " a.txt | 1 +\n"
        "\n"
        "\n"
        "Diff:\n"
        "+x\n");
    EXPECT_TRUE(build_squash_merge_prompt("", "d").starts_with(
        "Generate a concise squash merge commit message summarizing ALL changes in this branch.\nRules:\n"));
    EXPECT_TRUE(build_pr_description_prompt("", "d").starts_with("Generate a pull request title and description"));
    EXPECT_NE(build_pr_description_prompt("", "d").find("\n\nDiff stats:\n\n\nDiff:\nd"), std::string::npos)
        << "empty statistics leave two empty lines";

    // The expected ending includes "Diff:\n", which pins where the x's start: 4,001 of them would
    // fail as surely as 3,999.
    std::string long_diff(10000, 'x');
    EXPECT_TRUE(build_commit_message_prompt("", long_diff).ends_with("Diff:\n" + std::string(4000, 'x')));
    std::string accents;
    // Each of these characters takes two bytes, so 4,000 characters are 8,000 bytes; a cut at
    // 4,000 bytes would keep just 2,000 characters.
    for (int i = 0; i < 5000; ++i)
        accents += "\xC3\xA9";
    EXPECT_TRUE(build_squash_merge_prompt("", accents).ends_with("Diff:\n" + accents.substr(0, 8000)))
        << "the cut counts characters, not bytes";
}

TEST(GenerationPrompts, WorkspaceIdReplacesPathSeparators)
{
    // Separators are replaced one by one and never merged: the leading slash gives the second dash
    // here, and the colon and backslash after C give two dashes below.
    EXPECT_EQ(workspace_generation_id("/home/u/repo"), "workspace--home-u-repo");
    EXPECT_EQ(workspace_generation_id("C:\\work\\repo"), "workspace-C--work-repo");
}

class GenerationTest : public ::testing::Test {
protected:
    // The committed a.txt is the base for the tests' changes: a line appended to it later shows up
    // as a one-line diff.
    GenerationTest()
    {
        test::run_shell("git init -q -b main . && echo one > a.txt && git add a.txt && git commit -qm init", repo.path());
    }

    // A request over the whole repository, with no file list. Its agent id is the one only_event
    // expects in the payload.
    GenerationRequest request(std::string type = "ClaudeCode")
    {
        auto r = commit_message_request("agent-9", repo.path(), std::move(type), std::nullopt);
        r.time_limit = 20s;
        return r;
    }

    // Reads the fixture's own host, so it suits tests with a single run on that host; loops give
    // each case a fresh host. EXPECT does not end the function, hence the early return of a null
    // value before events[0] is touched.
    Json only_event()
    {
        auto events = host.events_named("agent-event");
        EXPECT_EQ(events.size(), 1u);
        if (events.size() != 1)
            return Json();
        EXPECT_EQ(events[0].payload["agent_id"], "agent-9");
        return events[0].payload["event"];
    }

    // A missing or unreadable record becomes a null value instead of an error, so a caller can
    // look up a member and test its type even when the program never got to write.
    Json recorded() { return parse_json(read_file(record_path).value_or("null")).value_or(Json()); }

    test::IsolatedHome home;
    test::FakeBinOnPath fake_bin;
    test::TempDir repo;
    test::RecordingHost host;
    // Members are initialized in the order declared: the path needs home, and the variable below
    // needs the path, so these lines cannot be swapped.
    std::filesystem::path record_path = home.temp() / "record.json";
    test::EnvVar record {"FAKE_AGENT_RECORD", record_path.string()};
    test::EnvVar mode {"FAKE_AGENT_MODE", "reply"};
};

TEST_F(GenerationTest, SendsTheTrimmedReplyOfTheChosenProgram)
{
    test::run_shell("echo two >> a.txt", repo.path());
    // Has whitespace at both ends and a blank line inside: the ends must go, while the break
    // between summary and bullets must stay.
    test::EnvVar reply("FAKE_AGENT_REPLY", "\n  Add a second line\n\n- Appends two\n  ");
    struct Case {
        std::string type;
        std::string program;
    };
    // The lower-case "codex" is the edge case: the type name is matched exactly, so it runs
    // claude.
    for (auto const& c : {Case {"ClaudeCode", "claude"}, Case {"Codex", "codex"}, Case {"codex", "claude"}}) {
        test::RecordingHost case_host;
        generate_with_agent(case_host, request(c.type));
        auto events = case_host.events_named("agent-event");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].payload["event"],
            Json({{"type", "CommitMessageGenerated"}, {"message", "Add a second line\n\n- Appends two"}}));
        // The record stays in place between cases, yet a stale one would be noticed, because the
        // expected program changes from each case to the next.
        auto args = recorded();
        EXPECT_EQ(args["program"], c.program) << c.type;
        // The program starts in the folder the text is about, not in Vorn's own.
        EXPECT_EQ(args["cwd"], std::filesystem::canonical(repo.path()).string()) << c.type;
        // ASSERT rather than EXPECT, since the lines below index both entries. The recorded
        // arguments leave out the program's own name.
        ASSERT_EQ(args["argv"].size(), 2u);
        EXPECT_EQ(args["argv"][0], "-p");
        auto prompt = args["argv"][1].get<std::string>();
        EXPECT_NE(prompt.find("Diff stats:\n a.txt | 1 +"), std::string::npos) << prompt;
        EXPECT_NE(prompt.find("+two"), std::string::npos);
    }
}

TEST_F(GenerationTest, EveryFailureEndsInOneFailureEvent)
{
    // The defaults describe a run that would succeed, so each case below spoils one thing and its
    // failure has one cause.
    struct Case {
        char const* name;
        bool change = true;
        std::string reply = "text";
        std::string exit = "0";
        std::string delay = "0";
        bool in_repo = true;
        bool program_found = true;
    };
    std::vector<Case> cases {
        {.name = "no changes", .change = false},
        {.name = "blank reply", .reply = " \n\t "},
        {.name = "error exit", .exit = "1"},
        {.name = "too slow", .delay = "30"},
        {.name = "not a repository", .in_repo = false},
        {.name = "no program", .program_found = false},
    };
    for (auto const& c : cases) {
        test::TempDir plain;
        test::RecordingHost case_host;
        // Without this, a record from an earlier case would pass for a program started in this
        // one.
        std::filesystem::remove(record_path);
        // Appended lines pile up from case to case, so there is a diff each time; the checkout
        // puts a.txt back as committed and leaves nothing to describe.
        if (c.change)
            test::run_shell("echo more >> a.txt", repo.path());
        else
            test::run_shell("git checkout -q -- a.txt", repo.path());
        test::EnvVar reply("FAKE_AGENT_REPLY", c.reply);
        test::EnvVar exit("FAKE_AGENT_EXIT", c.exit);
        test::EnvVar delay("FAKE_AGENT_DELAY", c.delay);
        // Optional, so that PATH is replaced just for the case that asks for it. The short PATH
        // leaves out the folder of the fake programs but keeps the usual system folders, where git
        // is looked for.
        std::optional<test::EnvVar> path;
        if (!c.program_found)
            path.emplace("PATH", "/usr/bin:/bin");
        auto r = request();
        r.time_limit = 1500ms;
        if (!c.in_repo)
            r.folder = plain.path();
        auto started = std::chrono::steady_clock::now();
        generate_with_agent(case_host, r);
        auto events = case_host.events_named("agent-event");
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0].payload["event"], Json({{"type", "CommitMessageFailed"}})) << c.name;
        // The bound lies far above the 1.5 second limit, to allow for a loaded machine, and below
        // the slow program's delay of 30.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 25s) << c.name << ": a slow program is not waited for";
        if (std::string(c.name) == "too slow") {
            // On a loaded machine the program may be killed before it gets to record itself.
            auto pid = recorded()["pid"];
            if (pid.is_number()) {
                // Signal 0 delivers nothing and only asks whether the process exists. A killed
                // child that was not yet waited for still exists, so -1 shows the reaping as well.
                EXPECT_EQ(::kill(pid.get<pid_t>(), 0), -1) << "a program past its time is killed and reaped";
            }
        }
        if (!c.change || !c.in_repo) {
            EXPECT_FALSE(std::filesystem::exists(record_path)) << c.name << ": no program is run without a diff";
        }
    }
}

TEST_F(GenerationTest, FilesLimitTheDiff)
{
    // Both files are changed, a.txt unstaged and b.txt staged as new; the file list alone must
    // keep "+two" out of the prompt.
    test::run_shell("echo two >> a.txt && echo new > b.txt && git add b.txt", repo.path());
    test::EnvVar reply("FAKE_AGENT_REPLY", "Limit");
    auto r = commit_message_request("agent-9", repo.path(), "ClaudeCode", std::vector<std::string> {"b.txt"});
    generate_with_agent(host, r);
    EXPECT_EQ(only_event()["message"], "Limit");
    auto prompt = recorded()["argv"][1].get<std::string>();
    EXPECT_NE(prompt.find("+new"), std::string::npos);
    EXPECT_EQ(prompt.find("+two"), std::string::npos);
}

TEST_F(GenerationTest, NewFilesCountAsGitWouldCommitThemAndTheIndexIsLeftAlone)
{
    // The only change is a file git does not track yet; beside it a pipe, which is never read (the
    // generation would hang on it).
    test::run_shell("printf 'hello\\nworld\\n' > new.txt && mkfifo pipe && echo '*.log' > .git/info/exclude && echo x > skip.log",
        repo.path());
    test::EnvVar reply("FAKE_AGENT_REPLY", "Add new.txt");
    generate_with_agent(host, request());
    EXPECT_EQ(only_event()["message"], "Add new.txt");
    auto prompt = recorded()["argv"][1].get<std::string>();
    // The untracked file has to appear in the statistics, with its two lines counted, and also in
    // the diff checked next.
    EXPECT_NE(prompt.find(" new.txt | 2 +"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("+hello\n+world"), std::string::npos) << prompt;
    EXPECT_EQ(prompt.find("skip.log"), std::string::npos) << "ignored files are no part of a commit";
    // Nothing was staged or marked in the user's index.
    EXPECT_EQ(test::run_shell("git ls-files", repo.path()), "a.txt\n");

    // With chosen files, only those new files.
    test::RecordingHost chosen_host;
    // If the second run started no program, the first prompt would otherwise be read again.
    std::filesystem::remove(record_path);
    test::run_shell("echo other > other.txt", repo.path());
    // new.txt is still untracked at this point, so "hello" would turn up if the list did not limit
    // new files too.
    auto r = commit_message_request("agent-9", repo.path(), "ClaudeCode", std::vector<std::string> {"other.txt"});
    generate_with_agent(chosen_host, r);
    auto chosen = recorded()["argv"][1].get<std::string>();
    EXPECT_NE(chosen.find("+other"), std::string::npos) << chosen;
    EXPECT_EQ(chosen.find("hello"), std::string::npos) << chosen;
}

TEST_F(GenerationTest, ChecksWhetherAnAgentProgramStarts)
{
    EXPECT_TRUE(is_agent_cli_available("claude"));
    EXPECT_TRUE(is_agent_cli_available("codex"));
    EXPECT_FALSE(is_agent_cli_available("vorn-no-such-agent"));
    test::EnvVar failing("FAKE_AGENT_VERSION_EXIT", "3");
    EXPECT_TRUE(is_agent_cli_available("claude")) << "a program that starts and fails still counts";
    // The failing exit is still in force: claude counts as available all the same and is
    // preferred, although codex can be started too.
    EXPECT_EQ(workspace_agent_type_name(), "ClaudeCode");
}

TEST(TitleInference, CleansReplies)
{
    struct Case {
        std::string reply;
        std::optional<std::string> title;
    };
    // This text has 63 characters and its first 50 end exactly with "session"; the expected title
    // still goes back to the space before that word.
    std::string sixty = "Refactor the authentication middleware for session handling now";
    // The quote cases fix an order: double quotes come off first, then single ones, so doubles
    // inside singles stay. A long text without a late space is cut at 50: "Fix it " is 7 and 43
    // y's follow. The last case shows that bytes are counted: the two-byte character would fill
    // bytes 50 and 51, so the cut falls back to 49.
    std::vector<Case> cases {
        {"Title: Fix login button", "Fix login button"},
        {"title:Fix login", "Fix login"},
        {"TITLE: Fix login", "TITLE: Fix login"},
        {"\"'Add dark mode'\"", "Add dark mode"},
        {"'\"Add dark mode\"'", "\"Add dark mode\""},
        {"  Fix login\r\nbecause it broke", "Fix login"},
        {"\"\"\nsecond line", std::nullopt},
        {" \n\t", std::nullopt},
        {"Title:  ", std::nullopt},
        {sixty, "Refactor the authentication middleware for\xE2\x80\xA6"},
        {std::string(60, 'x'), std::string(50, 'x') + "\xE2\x80\xA6"},
        {"Fix it " + std::string(55, 'y'), "Fix it " + std::string(43, 'y') + "\xE2\x80\xA6"},
        {std::string(49, 'a') + "\xC3\xA9" + "zzz", std::string(49, 'a') + "\xE2\x80\xA6"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(clean_title_reply(c.reply), c.title) << c.reply;
}

TEST_F(GenerationTest, TitleInferenceSendsTheCleanTitleOrNothing)
{
    // 500 letters, of which the first 200 may reach the prompt; the fixed text expected right
    // after them proves the cut.
    std::string message;
    for (int i = 0; i < 500; ++i)
        message += static_cast<char>('a' + i % 26);
    {
        test::EnvVar reply("FAKE_AGENT_REPLY", "\"Fix mobile login\"\n");
        run_title_inference(host, "agent-9", message, 20s);
        EXPECT_EQ(only_event(), Json({{"type", "TitleInferred"}, {"title", "Fix mobile login"}}));
        auto prompt = recorded()["argv"][1].get<std::string>();
        EXPECT_NE(prompt.find("User message: " + message.substr(0, 200) + "\n\nReply with ONLY the title, nothing else."),
            std::string::npos);
    }
    struct Case {
        char const* name;
        std::string reply;
        std::string exit;
        std::string delay;
    };
    // Unlike the generation commands, a failed title reports nothing at all. The "empty" reply is
    // a pair of quotes, which cleaning reduces to no title.
    for (auto const& c : {Case {"error exit", "Title", "1", "0"}, Case {"too slow", "Title", "0", "30"},
             Case {"empty", "\"\"", "0", "0"}}) {
        test::RecordingHost quiet;
        test::EnvVar reply("FAKE_AGENT_REPLY", c.reply);
        test::EnvVar exit("FAKE_AGENT_EXIT", c.exit);
        test::EnvVar delay("FAKE_AGENT_DELAY", c.delay);
        run_title_inference(quiet, "agent-9", "task", 1500ms);
        EXPECT_TRUE(quiet.events().empty()) << c.name;
    }
}

}
}
