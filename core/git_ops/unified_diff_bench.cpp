// How much get_unified_diff costs beyond the git commands it runs. A generated repository of
// 10,000 files gets 10 agent worktrees with 100 changed files each (50 committed on the agent's
// branch, 40 edited, 10 new); the command is timed through the dispatcher, then the same git
// commands are run one after another with the process runner, and the two are compared.

#include "platform/process.h"
#include "support/bench_support.h"

#include <cstdio>

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr int file_count = 10'000;
constexpr int worktree_count = 10;
constexpr int committed_per_worktree = 50;
constexpr int edited_per_worktree = 40;
constexpr int new_per_worktree = 10;
constexpr int rounds = 5;

void run_raw(std::vector<std::filesystem::path> const& worktrees)
{
    for (auto const& worktree : worktrees) {
        run_git_raw(worktree, {"diff", "main...HEAD", "--numstat"});
        run_git_raw(worktree, {"diff", "--numstat", "HEAD"});
        run_git_raw(worktree, {"ls-files", "--others", "--exclude-standard"});
    }
}

}

int main()
{
    vorn::ignore_broken_pipe_signal();
    AppFixture app;
    std::printf("generating %d files, %d worktrees...\n", file_count, worktree_count);
    std::fflush(stdout);
    TestRepo repo({.initial_commit = false});
    write_generated_files(repo, file_count, [](int index) { return generated_file_text(index); });

    std::vector<std::filesystem::path> worktrees;
    for (int w = 0; w < worktree_count; ++w) {
        auto id = "agent-" + std::to_string(w);
        auto worktree = repo.add_worktree(id, "vorn/" + id);
        int first = w * 100;
        for (int k = 0; k < committed_per_worktree; ++k)
            repo.write_in(worktree, generated_file_name(first + k), generated_file_text(first + k, "committed change\n"));
        repo.commit_all_in(worktree, "agent work");
        for (int k = 0; k < edited_per_worktree; ++k) {
            int index = first + committed_per_worktree + k;
            repo.write_in(worktree, generated_file_name(index), generated_file_text(index, "uncommitted change\n"));
        }
        for (int k = 0; k < new_per_worktree; ++k)
            repo.write_in(worktree, "new/agent-file-" + std::to_string(k) + ".txt", "new\n");
        worktrees.push_back(worktree);
        add_bench_agent(app, id, worktree);
    }

    CallResult listed;
    auto figures = compare_with_raw_git(
        rounds, [] {}, [&] { listed = app.call("get_unified_diff", Json::object(), 600000); },
        [&] { run_raw(worktrees); });
    size_t changes = 0;
    for (auto const& record : listed.value)
        changes += record["changes"].size();
    std::printf("records: %zu, changes listed: %zu (expected %d)\n", listed.value.size(), changes,
        worktree_count * (committed_per_worktree + edited_per_worktree + new_per_worktree));
    print_comparison("get_unified_diff:", figures, rounds, worktree_count * 3);
    print_comparison_figure("get_unified_diff over 10 worktrees vs raw git one after another", "<= 0.5x", figures);
    return 0;
}
