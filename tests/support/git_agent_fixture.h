#pragma once
// A headless core over one temporary repository, with agents that have a worktree on a branch of
// their own (as spawn_agent makes them) but no program. For the tests of the commit and merge
// commands.

#include "agent/agent_info.h"
#include "support/app_fixture.h"
#include "support/test_repo.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vorn::test {

struct GitAgentOptions {
    std::string name = "Agent";
    bool with_workspace = true;
    bool with_worktree = true;
    std::string source_branch = "main";
    GitStatus git_status = GitStatus::None;
};

class GitAgentFixture {
public:
    explicit GitAgentFixture(TestRepoOptions repo_options = {});

    // Lists an agent "id" whose worktree (a linked worktree beside the repository) is on branch
    // vorn/<id>, started from the source branch. Answers the worktree folder (empty without one).
    std::filesystem::path add_agent(std::string const& id, GitAgentOptions const& options = {});

    // Writes a file in the agent's worktree and commits it there, as an agent would.
    void commit_in_agent(std::string const& id, std::string const& file, std::string const& content);

    // The agent's current record, read under the agent list's lock (nullopt when not listed).
    std::optional<AgentInfo> info(std::string const& id);

    Json ok(std::string const& command, Json args);
    std::string fails(std::string const& command, Json args);

    AppFixture app;
    TestRepo repo;
};

// The user's own work in the workspace: notes.txt with an unstaged edit, staged.txt with a staged
// one. Answers the commit that holds the two files.
std::string make_user_edits(GitAgentFixture& f);

}
