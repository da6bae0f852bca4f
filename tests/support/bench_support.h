#pragma once
// What the benchmark programs share: a large generated repository, agents placed on its worktrees,
// and the comparison of a command with the git commands it runs, as medians of timed samples.

#include "support/app_fixture.h"
#include "support/test_repo.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::test {

class ProgramlessAgent;

using BenchClock = std::chrono::steady_clock;

// Milliseconds since started.
double elapsed_ms(BenchClock::time_point started);

// The middle sample (the upper one of an even count); samples must not be empty.
double median_ms(std::vector<double> samples);

// The machine's load average over 1, 5 and 15 minutes ("2.10 1.85 1.40"), printed beside figures:
// timings only compare within one run on the same load.
std::string load_average();

// One row of `make bench`'s table: "FIGURE|<figure>|<goal>|<measured>|<ratio>". scripts/bench.sh
// gathers these rows from every benchmark and prints them as one table at the end.
void print_figure(std::string const& figure, std::string const& goal, std::string const& measured, std::string const& ratio);

// The path of generated file index: spread over 100 folders so that no folder gets huge.
std::string generated_file_name(int index);

// The 20 lines of generated file index, then extra (an agent's change).
std::string generated_file_text(int index, std::string const& extra = {});

// Writes generated files 0 .. count-1 with the given contents into the repository and commits them.
void write_generated_files(TestRepo const& repo, int count, std::function<std::string(int)> const& contents);

// Runs git in folder with the process runner alone, as the raw side of a comparison; the outcome
// is not looked at.
void run_git_raw(std::filesystem::path const& folder, std::vector<std::string> arguments, std::string input = {});

// An agent of the fixture on worktree (branched from main), without a program; the caller can set
// more on it before the command runs.
std::shared_ptr<ProgramlessAgent> add_bench_agent(AppFixture& app, std::string const& id, std::filesystem::path const& worktree);

struct BenchComparison {
    double command_ms = 0; // median
    double raw_ms = 0;     // median
};

// Times command and raw (the same git commands one after another) over rounds, after one untimed
// warm-up of each so that both read a warm file-system cache. prepare runs, untimed, before each
// run of either (to reset what the last one changed).
BenchComparison compare_with_raw_git(int rounds, std::function<void()> const& prepare, std::function<void()> const& command,
    std::function<void()> const& raw);

// The figures of a comparison: both medians and their ratio.
void print_comparison(std::string_view command_name, BenchComparison const& figures, int rounds, int git_runs);

// The table row of a comparison: "<command> ms vs <raw> ms" and their ratio against the goal.
void print_comparison_figure(std::string const& figure, std::string const& goal, BenchComparison const& figures);

}
