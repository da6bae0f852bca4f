#pragma once
// What the benchmark programs share: a large generated repository and the median of timed samples.

#include "support/test_repo.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vorn::test {

using BenchClock = std::chrono::steady_clock;

// Milliseconds since started.
double elapsed_ms(BenchClock::time_point started);

// The middle sample (the upper one of an even count); samples must not be empty.
double median_ms(std::vector<double> samples);

// One row of `make bench`'s table: "FIGURE|<figure>|<goal>|<measured>|<ratio>". scripts/bench.sh
// gathers these rows from every benchmark and prints them as one table at the end.
void print_figure(std::string const& figure, std::string const& goal, std::string const& measured, std::string const& ratio);

// The path of generated file index: spread over 100 folders so that no folder gets huge.
std::string generated_file_name(int index);

// Writes generated files 0 .. count-1 with the given contents into the repository and commits them.
void write_generated_files(TestRepo const& repo, int count, std::function<std::string(int)> const& contents);

}
