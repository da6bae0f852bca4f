/*
 * Generates repository content, times commands on it and prints the results.
 * compare_with_raw_git() reduces the samples of both sides to medians, and that pair goes to
 * print_comparison() for reading or to print_comparison_figure() for a table row.
 */
#include "support/bench_support.h"

#include "base/ignore_error.h"
#include "support/programless_agent.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace vorn::test {

// The steady clock does not jump when the system time is set, and the double keeps fractions of a
// millisecond.
double elapsed_ms(BenchClock::time_point started)
{
    return std::chrono::duration<double, std::milli>(BenchClock::now() - started).count();
}

double median_ms(std::vector<double> samples)
{
    // samples is a copy, so sorting leaves the caller's order alone. For example 9, 1, 4, 3
    // becomes 1, 3, 4, 9, and index 4 / 2 = 2 picks 4.
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

std::string load_average()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    // A file that cannot be opened fails the first read too, so both cases end in "unknown".
    if (!(file >> one >> five >> fifteen))
        return "unknown";
    return one + " " + five + " " + fifteen;
}

std::string generated_file_name(int index)
{
    // File 205 becomes src/dir5/file205.txt. Files 5 and 105 share its folder, but the full index
    // keeps their names apart.
    return "src/dir" + std::to_string(index % 100) + "/file" + std::to_string(index) + ".txt";
}

std::string generated_file_text(int index, std::string const& extra)
{
    std::string text;
    // The text depends on index alone, so a later call with extra differs from the committed file
    // only at its end.
    for (int line = 0; line < 20; ++line)
        text += "line " + std::to_string(line) + " of file " + std::to_string(index) + "\n";
    return text + extra;
}

void write_generated_files(TestRepo const& repo, int count, std::function<std::string(int)> const& contents)
{
    for (int index = 0; index < count; ++index)
        repo.write(generated_file_name(index), contents(index));
    repo.commit_all("generated files");
}

void run_git_raw(std::filesystem::path const& folder, std::vector<std::string> arguments, std::string input)
{
    ProcessSpec spec {"git", std::move(arguments)};
    spec.working_directory = folder;
    // With empty input, stdin_text keeps the default of ProcessSpec.
    if (!input.empty())
        spec.stdin_text = std::move(input);
    ignore_error(run_process(spec), "the raw side is only timed");
}

std::shared_ptr<ProgramlessAgent> add_bench_agent(AppFixture& app, std::string const& id, std::filesystem::path const& worktree)
{
    auto agent = std::make_shared<ProgramlessAgent>(id, "Bench");
    agent->set_worktree_path(worktree);
    agent->set_source_branch("main");
    // The lock lasts until the end of this statement. The list and the caller then share the same
    // agent, so later settings on it reach the commands.
    app.state->agent_list.lock()->push_back(agent);
    return agent;
}

BenchComparison compare_with_raw_git(int rounds, std::function<void()> const& prepare, std::function<void()> const& command,
    std::function<void()> const& raw)
{
    // The clock is read after prepare() returns, which keeps the reset out of the sample.
    auto timed = [&](std::function<void()> const& run) {
        prepare();
        auto started = BenchClock::now();
        run();
        return elapsed_ms(started);
    };
    ignore_error(timed(command), "a warm-up round, not counted");
    ignore_error(timed(raw), "a warm-up round, not counted");
    std::vector<double> command_ms, raw_ms;
    // The two sides alternate, so a change in machine load during the run falls on both. rounds
    // must be at least 1, because median_ms() cannot take an empty list.
    for (int round = 0; round < rounds; ++round) {
        command_ms.push_back(timed(command));
        raw_ms.push_back(timed(raw));
    }
    return {median_ms(command_ms), median_ms(raw_ms)};
}

void print_comparison(std::string_view command_name, BenchComparison const& figures, int rounds, int git_runs)
{
    // A string_view need not end in a null byte, so its length is passed as the precision; 28 is
    // only the padding width.
    std::printf("%-28.*s %8.1f ms (median of %d)\n", static_cast<int>(command_name.size()), command_name.data(),
        figures.command_ms, rounds);
    std::printf("%-28s %8.1f ms (median of %d, %d git runs)\n", "raw git, one after another:", figures.raw_ms, rounds,
        git_runs);
    // A command of 30 ms against 20 ms of raw git prints 1.50, so above 1 the command is the
    // slower side.
    std::printf("%-28s %8.2f\n", "ratio command / raw:", figures.command_ms / figures.raw_ms);
}

void print_figure(std::string const& figure, std::string const& goal, std::string const& measured, std::string const& ratio)
{
    std::printf("FIGURE|%s|%s|%s|%s\n", figure.c_str(), goal.c_str(), measured.c_str(), ratio.c_str());
    // Output into a pipe is held in a buffer, and flushing sends the row on at once.
    std::fflush(stdout);
}

void print_comparison_figure(std::string const& figure, std::string const& goal, BenchComparison const& figures)
{
    char measured[96];
    std::snprintf(measured, sizeof measured, "%.1f ms vs %.1f ms", figures.command_ms, figures.raw_ms);
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.2fx", figures.command_ms / figures.raw_ms);
    print_figure(figure, goal, measured, ratio);
}

}
