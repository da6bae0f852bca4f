// How much get_unified_diff costs beyond the git commands it runs. A generated repository of
// 10,000 files gets 10 agent worktrees with 100 changed files each (50 committed on the agent's
// branch, 40 edited, 10 new); the command is timed through the dispatcher, then the same git
// commands are run one after another with the process runner, and the two are compared.

#include "support/app_fixture.h"
#include "support/bench_support.h"
#include "support/programless_agent.h"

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

std::string file_text(int index, std::string const& extra = {})
{
    std::string text;
    for (int line = 0; line < 20; ++line)
        text += "line " + std::to_string(line) + " of file " + std::to_string(index) + "\n";
    return text + extra;
}

double run_raw(std::vector<std::filesystem::path> const& worktrees)
{
    auto started = BenchClock::now();
    for (auto const& worktree : worktrees) {
        for (auto const& arguments : std::vector<std::vector<std::string>> {
                 {"diff", "main...HEAD", "--numstat"},
                 {"diff", "--numstat", "HEAD"},
                 {"ls-files", "--others", "--exclude-standard"},
             }) {
            ProcessSpec spec {"git", arguments};
            spec.working_directory = worktree;
            (void)run_process(spec);
        }
    }
    return elapsed_ms(started);
}

}

int main()
{
    AppFixture app;
    std::printf("generating %d files, %d worktrees...\n", file_count, worktree_count);
    std::fflush(stdout);
    TestRepo repo({.initial_commit = false});
    write_generated_files(repo, file_count, [](int index) { return file_text(index); });

    std::vector<std::filesystem::path> worktrees;
    for (int w = 0; w < worktree_count; ++w) {
        auto worktree = repo.add_worktree("agent-" + std::to_string(w), "vorn/agent-" + std::to_string(w));
        int first = w * 100;
        for (int k = 0; k < committed_per_worktree; ++k)
            repo.write_in(worktree, generated_file_name(first + k), file_text(first + k, "committed change\n"));
        repo.commit_all_in(worktree, "agent work");
        for (int k = 0; k < edited_per_worktree; ++k) {
            int index = first + committed_per_worktree + k;
            repo.write_in(worktree, generated_file_name(index), file_text(index, "uncommitted change\n"));
        }
        for (int k = 0; k < new_per_worktree; ++k)
            repo.write_in(worktree, "new/agent-file-" + std::to_string(k) + ".txt", "new\n");
        worktrees.push_back(worktree);

        auto agent = std::make_shared<ProgramlessAgent>("agent-" + std::to_string(w), "Bench");
        agent->set_worktree_path(worktree);
        agent->set_source_branch("main");
        app.state->agent_list.lock()->push_back(std::move(agent));
    }

    // One warm-up of each so that both read a warm file-system cache.
    auto check = app.call("get_unified_diff", Json::object(), 600000);
    (void)run_raw(worktrees);
    size_t listed = 0;
    for (auto const& record : check.value)
        listed += record["changes"].size();

    std::vector<double> command_ms, raw_ms;
    for (int round = 0; round < rounds; ++round) {
        auto started = BenchClock::now();
        (void)app.call("get_unified_diff", Json::object(), 600000);
        command_ms.push_back(elapsed_ms(started));
        raw_ms.push_back(run_raw(worktrees));
    }
    double command = median_ms(command_ms);
    double raw = median_ms(raw_ms);
    std::printf("records: %zu, changes listed: %zu (expected %d)\n", check.value.size(), listed,
        worktree_count * (committed_per_worktree + edited_per_worktree + new_per_worktree));
    std::printf("get_unified_diff:        %8.1f ms (median of %d)\n", command, rounds);
    std::printf("raw git, one after another: %5.1f ms (median of %d, %d git runs)\n", raw, rounds, worktree_count * 3);
    std::printf("ratio command / raw:     %8.2f\n", command / raw);
    char measured[96];
    std::snprintf(measured, sizeof measured, "%.1f ms vs %.1f ms", command, raw);
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2fx", command / raw);
    print_figure("get_unified_diff over 10 worktrees vs raw git one after another", "<= 0.5x", measured, ratio);
    return 0;
}
