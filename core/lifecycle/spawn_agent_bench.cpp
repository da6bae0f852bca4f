// What spawn_agent costs beyond the "git worktree add" it runs. A generated repository of 10,000
// files is used for both: spawn_agent is timed through the dispatcher (worktree, permissions file,
// exclude check, branch query and the start of the fake claude program) until it answers, then
// the bare "git worktree add" of a new branch is timed with the process runner, and the two are
// compared. Each sample's worktree is removed again before the next one: remove_agent (stop the
// program, remove the worktree, delete the branch) against the bare "git worktree remove" and
// "git branch -D" of the raw one.

#include "platform/process.h"
#include "support/bench_support.h"
#include "support/lifecycle_fixture.h"

#include <cstdio>

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr int file_count = 10'000;
constexpr int rounds = 7;

bool git(TestRepo const& repo, std::vector<std::string> arguments)
{
    return repo.try_git(repo.path(), std::move(arguments)).exit_code == 0;
}

}

int main()
{
    vorn::ignore_broken_pipe_signal();
    LifecycleFixture lifecycle;
    TestRepo repo;
    write_generated_files(repo, file_count,
        [](int index) { return "line one of file " + std::to_string(index) + "\nline two\n"; });

    std::vector<double> spawn_samples;
    std::vector<double> raw_samples;
    std::vector<double> remove_samples;
    std::vector<double> raw_remove_samples;
    for (int round = 0; round < rounds; ++round) {
        auto started = BenchClock::now();
        auto info = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "bench"}});
        spawn_samples.push_back(elapsed_ms(started));
        if (!info.is_object()) {
            std::fprintf(stderr, "spawn_agent failed\n");
            return 1;
        }
        started = BenchClock::now();
        lifecycle.ok("remove_agent", {{"agentId", info["id"]}});
        remove_samples.push_back(elapsed_ms(started));

        auto folder = repo.path() / ".worktrees" / "raw" / std::to_string(round);
        std::string branch = "raw/" + std::to_string(round);
        started = BenchClock::now();
        bool added = git(repo, {"worktree", "add", "-b", branch, folder.string(), "HEAD"});
        raw_samples.push_back(elapsed_ms(started));
        if (!added) {
            std::fprintf(stderr, "git worktree add failed\n");
            return 1;
        }
        started = BenchClock::now();
        git(repo, {"worktree", "remove", "--force", folder.string()});
        git(repo, {"branch", "-D", branch});
        raw_remove_samples.push_back(elapsed_ms(started));
    }

    double spawn = median_ms(spawn_samples);
    double raw = median_ms(raw_samples);
    std::printf("repository of %d files, median of %d rounds\n", file_count, rounds);
    std::printf("  spawn_agent (worktree + agent start): %8.1f ms\n", spawn);
    std::printf("  raw git worktree add:                 %8.1f ms\n", raw);
    std::printf("  ratio spawn_agent / raw:              %8.2f\n", spawn / raw);
    print_comparison_figure("spawn_agent vs raw git worktree add, 10,000 files", "<= 1.1x", BenchComparison {spawn, raw});

    double removal = median_ms(remove_samples);
    double raw_removal = median_ms(raw_remove_samples);
    std::printf("  remove_agent (stop, worktree, branch): %7.1f ms\n", removal);
    std::printf("  raw git worktree remove + branch -D:  %8.1f ms\n", raw_removal);
    print_comparison_figure("agent removal vs raw git worktree remove + branch -D, 10,000 files", "<= 1.2x",
        BenchComparison {removal, raw_removal});
    return 0;
}
