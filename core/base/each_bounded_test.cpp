/*
 * Runs the bounded loop with several counts and widths, recording how often each index is called
 * and how many calls overlap, then checks the limits of the suggested width.
 */
#include "base/each_bounded.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace vorn;

TEST(EachBounded, CallsEveryIndexOnceWithNeverMoreThanTheWidthAtOnce)
{
    struct Case {
        size_t count;
        size_t width;
    };
    // The pairs cover no indexes, fewer indexes than the width, and a width of 0, which must act
    // as 1.
    for (auto [count, width] : std::vector<Case> {{0, 4}, {1, 4}, {3, 4}, {4, 4}, {25, 4}, {25, 1}, {5, 0}}) {
        std::mutex mutex;
        std::vector<int> calls(count, 0);
        std::atomic<size_t> running {0};
        std::atomic<size_t> most {0};
        for_each_index_bounded(count, width, [&](size_t index) {
            size_t now = ++running;
            // Raises most to now unless another thread has already stored a higher value; a failed
            // exchange reloads seen.
            for (size_t seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::yield();
            {
                std::lock_guard lock(mutex);
                ++calls[index];
            }
            --running;
        });
        EXPECT_EQ(calls, std::vector<int>(count, 1)) << count << " indexes, width " << width;
        EXPECT_LE(most.load(), std::max<size_t>(width, 1)) << count << " indexes, width " << width;
    }
}

TEST(EachBounded, ReadWidthIsAtLeastOneAndAtMostTheCap)
{
    EXPECT_GE(parallel_read_width(), 1u);
    EXPECT_LE(parallel_read_width(), 4u);
    EXPECT_EQ(parallel_read_width(1), 1u);
}
