/*
 * Checks how a /proc stat line is turned into a ProcessStat, first on fixed texts given to
 * parse_process_stat, then on this process's own entry through read_process_stat.
 */
#include "platform/process_stat.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace vorn;

TEST(ProcessStat, FieldsAreReadAfterTheNameWhateverItHolds)
{
    // Continues each line from field 18 on, so 123456 lands in field 22, the start time.
    std::string const tail = " 20 0 1 0 123456 1000 200 18446744073709551615\n";
    struct Case {
        std::string text;
        std::optional<ProcessStat> stat;
    };
    // In the second case the name runs to the last parenthesis, so the fields are R 5 76, not the
    // Z 9 9 inside it.
    for (auto const& c : std::vector<Case> {
             {"42 (vorn) S 1 42 42 0 -1 4194560 100 0 0 0 1 2 0 0" + tail, ProcessStat {'S', 1, 42, "123456"}},
             // A name may hold spaces, parentheses and what looks like fields.
             {"77 (a) b) Z 9 9 (x) R 5 76 76 0 -1 4194560 100 0 0 0 1 2 0 0" + tail, ProcessStat {'R', 5, 76, "123456"}},
             {"78 (sh) Z 5 78 78 0 -1 4194560 100 0 0 0 1 2 0 0" + tail, ProcessStat {'Z', 5, 78, "123456"}},
             {"no name here", std::nullopt},
             {"12 (short) S 1 12", std::nullopt},
             {"13 (bad) S x 13 13 0 -1 4194560 100 0 0 0 1 2 0 0" + tail, std::nullopt},
         }) {
        auto stat = parse_process_stat(c.text);
        ASSERT_EQ(stat.has_value(), c.stat.has_value()) << c.text;
        // Both sides are empty here, as the assertion above made sure.
        if (!stat)
            continue;
        EXPECT_EQ(stat->state, c.stat->state) << c.text;
        EXPECT_EQ(stat->parent, c.stat->parent) << c.text;
        EXPECT_EQ(stat->process_group, c.stat->process_group) << c.text;
        EXPECT_EQ(stat->start_time, c.stat->start_time) << c.text;
    }
}

TEST(ProcessStat, ThisProcessAsTheSystemSeesIt)
{
    auto stat = read_process_stat(::getpid());
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->parent, ::getppid());
    EXPECT_EQ(stat->process_group, ::getpgrp());
    EXPECT_FALSE(stat->start_time.empty());
    // No process has a /proc entry numbered 0.
    EXPECT_FALSE(read_process_stat(0));
}
