/*
 * Puts agents without a program on worktrees of a temporary repository and sends commands to the
 * core that lists them. add_agent() fills the record that commit_in_agent() later reads to find
 * the folder. ok() and fails() check a command's outcome and let the test go on either way.
 */
#include "support/git_agent_fixture.h"

#include "agent/agent_adapter.h"
#include "base/ignore_error.h"
#include "lifecycle/agent_registry.h"
#include "support/programless_agent.h"

#include <gtest/gtest.h>

namespace vorn::test {

GitAgentFixture::GitAgentFixture(TestRepoOptions repo_options)
    : repo(repo_options)
{
}

std::filesystem::path GitAgentFixture::add_agent(std::string const& id, GitAgentOptions const& options)
{
    auto agent = std::make_shared<ProgramlessAgent>(id, options.name);
    std::filesystem::path worktree;
    if (options.with_workspace)
        ignore_error(agent->spawn(repo.path(), "", app.host, nullptr), "a programless agent only notes its folder");
    // For the id "a1" the worktree is on branch vorn/a1. Without a worktree, both branch settings
    // are left alone too.
    if (options.with_worktree) {
        worktree = repo.add_worktree(id, "vorn/" + id, options.source_branch);
        agent->set_worktree_path(worktree);
        agent->set_worktree_branch("vorn/" + id);
        agent->set_source_branch(options.source_branch);
    }
    agent->set_git_status(options.git_status);
    // The agent is listed last, so code that reads the list never meets a half-filled one. The
    // move leaves the local pointer null.
    app.state->agent_list.lock()->push_back(std::move(agent));
    return worktree;
}

void GitAgentFixture::commit_in_agent(std::string const& id, std::string const& file, std::string const& content)
{
    auto record = info(id);
    // A failed ASSERT returns from this function only, which is why it must return void; the
    // calling test runs on.
    ASSERT_TRUE(record && record->worktree_path) << "agent " << id << " has no worktree";
    auto folder = *record->worktree_path;
    repo.write_in(folder, file, content);
    repo.commit_all_in(folder, "agent work on " + file);
}

std::optional<AgentInfo> GitAgentFixture::info(std::string const& id)
{
    // The lock is held until the return, so the record is built while the list cannot change.
    auto agents = app.state->agent_list.lock();
    if (auto agent = find_agent(*agents, id))
        return agent->info();
    return std::nullopt;
}

Json GitAgentFixture::ok(std::string const& command, Json args)
{
    auto result = app.call(command, std::move(args));
    EXPECT_TRUE(result.ok) << command << ": " << result.error_text();
    // A failed command gives null, whatever text it was rejected with.
    return result.ok ? result.value : Json(nullptr);
}

std::string GitAgentFixture::fails(std::string const& command, Json args)
{
    auto result = app.call(command, std::move(args));
    EXPECT_FALSE(result.ok) << command << " succeeded: " << dump_json(result.value);
    // An unexpected success gives an empty string, so a later comparison with the expected text
    // fails as well.
    return result.ok ? std::string() : result.error_text();
}

std::string make_user_edits(GitAgentFixture& f)
{
    f.repo.write("notes.txt", "notes\n");
    f.repo.write("staged.txt", "staged\n");
    // Both files must be committed first, so that the writes below count as edits of tracked files
    // and not as new ones.
    f.repo.commit_all("user's files");
    f.repo.write("notes.txt", "user's unstaged edit\n");
    f.repo.write("staged.txt", "user's staged edit\n");
    // Only staged.txt enters the index; the edit of notes.txt stays in the working tree. Neither
    // moves HEAD.
    f.repo.git({"add", "staged.txt"});
    return f.repo.git({"rev-parse", "HEAD"});
}

}
