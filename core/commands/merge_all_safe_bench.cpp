// How much merge_all_safe costs beyond the git commands it runs. A generated repository of 10,000
// files gets 10 agents, each with one commit of 50 changed files on its own branch; the command
// squash-merges all ten through the dispatcher, then the same git commands are run one after
// another with the process runner on the same starting point, and the two are compared.

#include "agent/agent_adapter.h"
#include "base/ignore_error.h"
#include "platform/process.h"
#include "support/bench_support.h"
#include "support/programless_agent.h"

#include <cstdio>

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr int file_count = 10'000;
constexpr int agent_count = 10;
constexpr int changed_per_agent = 50;
constexpr int rounds = 5;

// The commands of one clean squash merge, as the command runs them.
void run_raw(TestRepo const& repo, std::vector<std::filesystem::path> const& worktrees)
{
    auto const& workspace = repo.path();
    for (int a = 0; a < agent_count; ++a) {
        auto branch = "vorn/agent-" + std::to_string(a);
        run_git_raw(workspace, {"rev-parse", "--verify", "--quiet", "main^{commit}"});
        run_git_raw(workspace, {"status", "--porcelain"});
        run_git_raw(worktrees[a], {"status", "--porcelain"});
        run_git_raw(workspace, {"checkout", "main"});
        run_git_raw(workspace, {"merge", "--squash", branch});
        run_git_raw(workspace, {"diff", "--cached", "--quiet"});
        run_git_raw(workspace, {"commit", "-F", "-"}, "Merge Bench into main");
        run_git_raw(workspace, {"rev-parse", "--short", "HEAD"});
        run_git_raw(workspace, {"rev-parse", "HEAD"});
    }
}

}

int main()
{
    vorn::ignore_broken_pipe_signal();
    AppFixture app;
    std::printf("generating %d files, %d agents...\n", file_count, agent_count);
    std::fflush(stdout);
    TestRepo repo({.initial_commit = false});
    write_generated_files(repo, file_count, [](int index) { return generated_file_text(index); });
    auto base = repo.git({"rev-parse", "HEAD"});

    std::vector<std::filesystem::path> worktrees;
    for (int a = 0; a < agent_count; ++a) {
        auto id = "agent-" + std::to_string(a);
        auto worktree = repo.add_worktree(id, "vorn/" + id);
        for (int k = 0; k < changed_per_agent; ++k) {
            int index = a * 1000 + k;
            repo.write_in(worktree, generated_file_name(index), generated_file_text(index, "agent change\n"));
        }
        repo.commit_all_in(worktree, "agent work");
        worktrees.push_back(worktree);

        auto agent = add_bench_agent(app, id, worktree);
        ignore_error(agent->spawn(repo.path(), "", app.host, nullptr), "a programless agent only notes its folder");
        agent->set_worktree_branch("vorn/" + id);
    }

    // Each run starts from the generated commit with every agent's work committed and unmerged.
    auto reset_round = [&] {
        repo.git({"reset", "--quiet", "--hard", base});
        for (auto const& agent : *app.state->agent_list.lock())
            agent->set_git_status(GitStatus::Committed);
    };
    CallResult merged;
    auto figures = compare_with_raw_git(
        rounds, reset_round, [&] { merged = app.call("merge_all_safe", Json::object(), 600000); },
        [&] { run_raw(repo, worktrees); });
    std::printf("agents merged: %zu of %d\n", merged.value["merged"].size(), agent_count);
    print_comparison("merge_all_safe:", figures, rounds, agent_count * 9);
    return 0;
}
