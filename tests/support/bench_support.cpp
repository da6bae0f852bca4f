#include "support/bench_support.h"

#include <cstdio>

#include <algorithm>

namespace vorn::test {

double elapsed_ms(BenchClock::time_point started)
{
    return std::chrono::duration<double, std::milli>(BenchClock::now() - started).count();
}

double median_ms(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

std::string generated_file_name(int index)
{
    return "src/dir" + std::to_string(index % 100) + "/file" + std::to_string(index) + ".txt";
}

void write_generated_files(TestRepo const& repo, int count, std::function<std::string(int)> const& contents)
{
    for (int index = 0; index < count; ++index)
        repo.write(generated_file_name(index), contents(index));
    repo.commit_all("generated files");
}

void print_figure(std::string const& figure, std::string const& goal, std::string const& measured, std::string const& ratio)
{
    std::printf("FIGURE|%s|%s|%s|%s\n", figure.c_str(), goal.c_str(), measured.c_str(), ratio.c_str());
    std::fflush(stdout);
}

}
