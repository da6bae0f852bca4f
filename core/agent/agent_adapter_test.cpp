#include "agent/claude_code_adapter.h"
#include "agent/codex_adapter.h"
#include "base/uuid.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

std::vector<std::string> with_base(std::vector<std::string> rest)
{
    auto arguments = claude_base_args();
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    return arguments;
}

TEST(ClaudeCodeAdapter, CommandLines)
{
    std::filesystem::path worktree = R"(/home/u/repo/.worktrees/vorn/odd\name)";
    auto prompt = worktree_system_prompt(worktree);
    EXPECT_EQ(prompt,
        "IMPORTANT: You are running inside a Vorn git worktree. Your working directory is: "
        R"(/home/u/repo/.worktrees/vorn/odd\name)"
        ". Only edit, create, or delete files within this directory. Do NOT use cd to navigate to parent directories "
        "or other worktrees. Do NOT edit files outside this directory. Use relative paths instead of absolute paths "
        "when possible.");
    struct Case {
        char const* name;
        std::optional<std::filesystem::path> worktree;
        bool resume;
        std::optional<std::string> session_id;
        std::string instruction;
        std::vector<std::string> arguments;
    };
    std::vector<Case> cases {
        {"new in worktree", worktree, false, {}, "Fix it", with_base({"-p", "Fix it", "--verbose", "--append-system-prompt", prompt})},
        {"new, empty instruction", worktree, false, {}, "", with_base({"--append-system-prompt", prompt})},
        {"blank instruction", worktree, false, {}, " ", with_base({"-p", " ", "--verbose", "--append-system-prompt", prompt})},
        {"free agent", std::nullopt, false, {}, "", with_base({})},
        {"free agent with task", std::nullopt, false, {}, "x", with_base({"-p", "x", "--verbose"})},
        // An instruction that begins with "-" can never be read as an option: it follows "--".
        {"dash instruction", std::nullopt, false, {}, "-x", with_base({"-p", "--verbose", "--", "-x"})},
        {"dash instruction in worktree", worktree, false, {}, "--help me",
            with_base({"-p", "--verbose", "--append-system-prompt", prompt, "--", "--help me"})},
        {"resumed with id", worktree, true, "S1", "Fix it", with_base({"--resume", "S1"})},
        {"resumed without id", worktree, true, {}, "Fix it", with_base({"--continue"})},
    };
    for (auto const& c : cases) {
        ClaudeCodeAdapter adapter("Agent");
        if (c.worktree)
            adapter.set_worktree_path(*c.worktree);
        if (c.resume)
            adapter.set_resume(c.session_id);
        EXPECT_EQ(adapter.spawn_arguments(c.instruction), c.arguments) << c.name;
    }
    EXPECT_EQ(with_base({"-p", "Fix it", "--verbose", "--append-system-prompt", prompt}).size(), 12u);
}

TEST(CodexAdapter, CommandLines)
{
    struct Case {
        char const* name;
        bool web_search;
        bool resume;
        std::string instruction;
        std::vector<std::string> arguments;
    };
    std::vector<Case> cases {
        {"new", false, false, "Fix it", {"--full-auto", "--no-alt-screen", "Fix it"}},
        {"new with search", true, false, "Fix it", {"--full-auto", "--no-alt-screen", "--search", "Fix it"}},
        {"empty instruction", false, false, "", {"--full-auto", "--no-alt-screen"}},
        {"dash instruction", false, false, "--help me", {"--full-auto", "--no-alt-screen", "--", "--help me"}},
        {"dash instruction with search", true, false, "-x", {"--full-auto", "--no-alt-screen", "--search", "--", "-x"}},
        {"resumed with search", true, true, "Fix it", {"--full-auto", "--no-alt-screen", "--search"}},
        {"resumed", false, true, "Fix it", {"--full-auto", "--no-alt-screen"}},
    };
    for (auto const& c : cases) {
        CodexAdapter adapter("Agent");
        adapter.set_web_search(c.web_search);
        adapter.set_worktree_path("/w"); // Codex gets no system prompt
        if (c.resume)
            adapter.set_resume("ignored");
        EXPECT_EQ(adapter.spawn_arguments(c.instruction), c.arguments) << c.name;
    }
}

TEST(AgentAdapter, FactoryBuildsFreshAgentsOfTheRightKind)
{
    auto claude = create_agent(AgentType::ClaudeCode, "One");
    auto codex = create_agent_with_id(AgentType::Codex, "given-id", "Two");
    EXPECT_TRUE(is_uuid_v4(claude->id()));
    EXPECT_EQ(claude->type_name(), "ClaudeCode");
    EXPECT_EQ(claude->program(), "claude");
    EXPECT_EQ(codex->id(), "given-id");
    EXPECT_EQ(codex->type_name(), "Codex");
    EXPECT_FALSE(dynamic_cast<CodexAdapter&>(*codex).web_search());

    auto info = claude->info();
    EXPECT_EQ(info.name, "One");
    EXPECT_EQ(info.state, AgentState::init());
    EXPECT_EQ(info.files_changed, 0u);
    EXPECT_EQ(info.git_status, GitStatus::None);
    EXPECT_FALSE(info.workspace_path || info.worktree_path || info.source_branch || info.commit_hash || info.merge_timestamp);
    EXPECT_FALSE(claude->pid().has_value());
    EXPECT_EQ(claude->send_message("hi").error().shown(), "Pipe broken to agent process: No PTY writer channel available");
    EXPECT_TRUE(claude->stop().has_value());
    EXPECT_EQ(claude->state(), AgentState::idle());
}

TEST(AgentAdapter, ResumeKeepsTheSessionIdOnlyForClaudeCode)
{
    ClaudeCodeAdapter claude("c");
    claude.set_resume("S1");
    EXPECT_EQ(claude.session_id(), "S1");
    claude.set_resume(std::nullopt);
    EXPECT_EQ(claude.session_id(), std::nullopt);
    EXPECT_TRUE(claude.resume());
    CodexAdapter codex("x");
    codex.set_resume("S1");
    EXPECT_EQ(codex.session_id(), std::nullopt);
    EXPECT_TRUE(codex.resume());
}

TEST(AgentAdapter, InfoCarriesTheGitMembers)
{
    CodexAdapter adapter("x");
    adapter.set_source_branch("main");
    adapter.set_worktree_branch("vorn/x");
    adapter.set_git_status(GitStatus::Merged);
    adapter.set_commit_hash("c");
    adapter.set_pr_url("u");
    adapter.set_pre_merge_hash("p");
    adapter.set_merge_timestamp(42);
    adapter.set_worktree_path("/w");
    auto info = adapter.info();
    EXPECT_EQ(info.agent_type, AgentType::Codex);
    EXPECT_EQ(info.source_branch, "main");
    EXPECT_EQ(info.worktree_branch, "vorn/x");
    EXPECT_EQ(info.git_status, GitStatus::Merged);
    EXPECT_EQ(info.commit_hash, "c");
    EXPECT_EQ(info.pr_url, "u");
    EXPECT_EQ(info.pre_merge_hash, "p");
    EXPECT_EQ(info.merge_timestamp, 42u);
    EXPECT_EQ(info.worktree_path, std::filesystem::path("/w"));
}

}
}
