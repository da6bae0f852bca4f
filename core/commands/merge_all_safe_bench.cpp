// How much merge_all_safe costs beyond the git commands it runs. A generated repository of 10,000
// files gets 10 agents, each with one commit of 50 changed files on its own branch; the command
// squash-merges all ten through the dispatcher, then the same git commands are run one after
// another with the process runner on the same starting point, and the two are compared.

#include "agent/agent_adapter.h"
#include "support/app_fixture.h"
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

std::string file_text(int index, std::string const& extra = {})
{
    std::string text;
    for (int line = 0; line < 20; ++line)
        text += "line " + std::to_string(line) + " of file " + std::to_string(index) + "\n";
    return text + extra;
}

void run_git_at(std::filesystem::path const& folder, std::vector<std::string> arguments, std::string input = {})
{
    ProcessSpec spec {"git", std::move(arguments)};
    spec.working_directory = folder;
    if (!input.empty())
        spec.stdin_text = std::move(input);
    (void)run_process(spec);
}

// The commands of one clean squash merge, as the command runs them.
double run_raw(TestRepo const& repo, std::vector<std::filesystem::path> const& worktrees)
{
    auto const& workspace = repo.path();
    auto started = BenchClock::now();
    for (int a = 0; a < agent_count; ++a) {
        auto branch = "vorn/agent-" + std::to_string(a);
        run_git_at(workspace, {"rev-parse", "--verify", "--quiet", "main^{commit}"});
        run_git_at(workspace, {"status", "--porcelain"});
        run_git_at(worktrees[a], {"status", "--porcelain"});
        run_git_at(workspace, {"checkout", "main"});
        run_git_at(workspace, {"merge", "--squash", branch});
        run_git_at(workspace, {"diff", "--cached", "--quiet"});
        run_git_at(workspace, {"commit", "-F", "-"}, "Merge Bench into main");
        run_git_at(workspace, {"rev-parse", "--short", "HEAD"});
        run_git_at(workspace, {"rev-parse", "HEAD"});
    }
    return elapsed_ms(started);
}

void reset_round(AppFixture& app, TestRepo const& repo, std::string const& base)
{
    repo.git({"reset", "--quiet", "--hard", base});
    for (auto const& agent : *app.state->agent_list.lock())
        agent->set_git_status(GitStatus::Committed);
}

}

int main()
{
    AppFixture app;
    std::printf("generating %d files, %d agents...\n", file_count, agent_count);
    std::fflush(stdout);
    TestRepo repo({.initial_commit = false});
    write_generated_files(repo, file_count, [](int index) { return file_text(index); });
    auto base = repo.git({"rev-parse", "HEAD"});

    std::vector<std::filesystem::path> worktrees;
    for (int a = 0; a < agent_count; ++a) {
        auto id = "agent-" + std::to_string(a);
        auto worktree = repo.add_worktree(id, "vorn/" + id);
        for (int k = 0; k < changed_per_agent; ++k) {
            int index = a * 1000 + k;
            repo.write_in(worktree, generated_file_name(index), file_text(index, "agent change\n"));
        }
        repo.commit_all_in(worktree, "agent work");
        worktrees.push_back(worktree);

        auto agent = std::make_shared<ProgramlessAgent>(id, "Bench");
        (void)agent->spawn(repo.path(), "", app.host, nullptr);
        agent->set_worktree_path(worktree);
        agent->set_source_branch("main");
        agent->set_worktree_branch("vorn/" + id);
        app.state->agent_list.lock()->push_back(std::move(agent));
    }

    // One warm-up of each so that both read a warm file-system cache.
    reset_round(app, repo, base);
    auto check = app.call("merge_all_safe", Json::object(), 600000);
    reset_round(app, repo, base);
    (void)run_raw(repo, worktrees);

    std::vector<double> command_ms, raw_ms;
    for (int round = 0; round < rounds; ++round) {
        reset_round(app, repo, base);
        auto started = BenchClock::now();
        (void)app.call("merge_all_safe", Json::object(), 600000);
        command_ms.push_back(elapsed_ms(started));
        reset_round(app, repo, base);
        raw_ms.push_back(run_raw(repo, worktrees));
    }
    double command = median_ms(command_ms);
    double raw = median_ms(raw_ms);
    std::printf("agents merged: %zu of %d\n", check.value["merged"].size(), agent_count);
    std::printf("merge_all_safe:             %8.1f ms (median of %d)\n", command, rounds);
    std::printf("raw git, one after another: %8.1f ms (median of %d, %d git runs)\n", raw, rounds, agent_count * 9);
    std::printf("ratio command / raw:        %8.2f\n", command / raw);
    return 0;
}
