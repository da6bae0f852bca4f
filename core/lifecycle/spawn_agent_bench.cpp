// What spawn_agent costs beyond the "git worktree add" it runs. A generated repository of 10,000
// files is used for both: spawn_agent is timed through the dispatcher (worktree, permissions file,
// exclude check, branch query and the start of the fake claude program) until it answers, and the
// bare "git worktree add" of a new branch is timed with the process runner. Each sample's worktree
// is removed again before the next one: remove_agent (stop the program, remove the worktree,
// delete the branch) against the bare "git worktree remove" and "git branch -D" of the raw one.
//
// The two sides are timed in pairs, one right after the other, and each pair's order alternates,
// so that a change of the machine's load or a warm cache favours neither side. A first pair is not
// counted: the first checkout of a fresh repository reads its objects from a cold cache, and the
// first spawn also writes the repository's exclude file. The figure is the median of the pairs'
// ratios, printed with their spread and the load average.

#include "platform/process.h"
#include "support/bench_support.h"
#include "support/lifecycle_fixture.h"

#include <algorithm>
#include <cstdio>

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr int file_count = 10'000;
constexpr int rounds = 15;

struct Pairs {
    std::vector<double> command_ms;
    std::vector<double> raw_ms;
    std::vector<double> ratios;

    void add(double command, double raw)
    {
        command_ms.push_back(command);
        raw_ms.push_back(raw);
        ratios.push_back(command / raw);
    }
};

void print_pairs(char const* command_name, char const* raw_name, char const* figure, char const* goal, Pairs const& pairs)
{
    auto [low, high] = std::minmax_element(pairs.ratios.begin(), pairs.ratios.end());
    double command = median_ms(pairs.command_ms);
    double raw = median_ms(pairs.raw_ms);
    double ratio = median_ms(pairs.ratios);
    std::printf("  %-40s %8.1f ms\n", command_name, command);
    std::printf("  %-40s %8.1f ms\n", raw_name, raw);
    std::printf("  %-40s %8.2f (pairs %.2f-%.2f)\n", "ratio, median of the pairs:", ratio, *low, *high);
    char measured[128];
    std::snprintf(measured, sizeof measured, "%.1f ms vs %.1f ms (pairs %.2f-%.2fx, load %s)", command, raw, *low, *high,
        load_average().c_str());
    char shown_ratio[32];
    std::snprintf(shown_ratio, sizeof shown_ratio, "%.2fx", ratio);
    print_figure(figure, goal, measured, shown_ratio);
}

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
    std::printf("load average at the start: %s\n", load_average().c_str());

    struct Sample {
        double spawn = 0, remove = 0, raw_add = 0, raw_remove = 0;
    };
    auto agent_side = [&](Sample& sample) {
        auto started = BenchClock::now();
        auto info = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "bench"}});
        sample.spawn = elapsed_ms(started);
        if (!info.is_object()) {
            std::fprintf(stderr, "spawn_agent failed\n");
            return false;
        }
        started = BenchClock::now();
        lifecycle.ok("remove_agent", {{"agentId", info["id"]}});
        sample.remove = elapsed_ms(started);
        return true;
    };
    auto raw_side = [&](Sample& sample, int round) {
        auto folder = repo.path() / ".worktrees" / "raw" / std::to_string(round);
        std::string branch = "raw/" + std::to_string(round);
        auto started = BenchClock::now();
        bool added = git(repo, {"worktree", "add", "-b", branch, folder.string(), "HEAD"});
        sample.raw_add = elapsed_ms(started);
        if (!added) {
            std::fprintf(stderr, "git worktree add failed\n");
            return false;
        }
        started = BenchClock::now();
        git(repo, {"worktree", "remove", "--force", folder.string()});
        git(repo, {"branch", "-D", branch});
        sample.raw_remove = elapsed_ms(started);
        return true;
    };

    Pairs spawns;
    Pairs removals;
    // Round 0 is the uncounted first pair.
    for (int round = 0; round <= rounds; ++round) {
        Sample sample;
        bool agent_first = round % 2 == 0;
        bool ok = agent_first ? agent_side(sample) && raw_side(sample, round) : raw_side(sample, round) && agent_side(sample);
        if (!ok)
            return 1;
        if (round == 0)
            continue;
        spawns.add(sample.spawn, sample.raw_add);
        removals.add(sample.remove, sample.raw_remove);
    }

    std::printf("repository of %d files, %d pairs in alternating order after one uncounted pair\n", file_count, rounds);
    print_pairs("spawn_agent (worktree + agent start):", "raw git worktree add:",
        "spawn_agent vs raw git worktree add, 10,000 files", "<= 1.1x", spawns);
    print_pairs("remove_agent (stop, worktree, branch):", "raw git worktree remove + branch -D:",
        "agent removal vs raw git worktree remove + branch -D, 10,000 files", "<= 1.2x", removals);
    std::printf("load average at the end: %s\n", load_average().c_str());
    return 0;
}
