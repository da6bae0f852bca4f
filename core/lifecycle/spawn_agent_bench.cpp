// What spawn_agent costs beyond the "git worktree add" it runs. A generated repository of 10,000
// files is used for both: spawn_agent is timed through the dispatcher (worktree, permissions file,
// exclude check, branch query and the start of the fake claude program) until it answers, then
// the bare "git worktree add" of a new branch is timed with the process runner, and the two are
// compared. Each sample's worktree is removed again before the next one.

#include "platform/process.h"
#include "support/lifecycle_fixture.h"
#include "support/test_repo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

using namespace vorn;
using namespace vorn::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int file_count = 10'000;
constexpr int rounds = 7;

double median_ms(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double elapsed_ms(Clock::time_point started)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

bool git(std::filesystem::path const& folder, std::vector<std::string> arguments)
{
    ProcessSpec spec {"git", std::move(arguments)};
    spec.working_directory = folder;
    auto output = run_process(spec);
    return output && output->exit_code == 0;
}

}

int main()
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    for (int index = 0; index < file_count; ++index) {
        auto path = repo.path() / "src" / ("dir" + std::to_string(index % 100)) / ("file" + std::to_string(index) + ".txt");
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "line one of file " << index << "\nline two\n";
    }
    repo.commit_all("10,000 files");

    std::vector<double> spawn_samples;
    std::vector<double> raw_samples;
    for (int round = 0; round < rounds; ++round) {
        auto started = Clock::now();
        auto info = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "bench"}});
        spawn_samples.push_back(elapsed_ms(started));
        if (!info.is_object()) {
            std::fprintf(stderr, "spawn_agent failed\n");
            return 1;
        }
        lifecycle.ok("remove_agent", {{"agentId", info["id"]}});

        auto folder = repo.path() / ".worktrees" / "raw" / std::to_string(round);
        std::string branch = "raw/" + std::to_string(round);
        started = Clock::now();
        bool added = git(repo.path(), {"worktree", "add", "-b", branch, folder.string(), "HEAD"});
        raw_samples.push_back(elapsed_ms(started));
        if (!added) {
            std::fprintf(stderr, "git worktree add failed\n");
            return 1;
        }
        git(repo.path(), {"worktree", "remove", "--force", folder.string()});
        git(repo.path(), {"branch", "-D", branch});
    }

    double spawn = median_ms(spawn_samples);
    double raw = median_ms(raw_samples);
    std::printf("repository of %d files, median of %d rounds\n", file_count, rounds);
    std::printf("  spawn_agent (worktree + agent start): %8.1f ms\n", spawn);
    std::printf("  raw git worktree add:                 %8.1f ms\n", raw);
    std::printf("  ratio spawn_agent / raw:              %8.2f\n", spawn / raw);
    return 0;
}
