#pragma once
// Calls a blocking function for each index 0..count-1 with at most `width` calls running at once
// (the caller's thread is one of them) and returns once every call has returned. Each index is
// called exactly once, but on no fixed thread and in no fixed order: a caller that collects
// answers gives each index a slot of its own and reads the slots in order afterwards. Used where
// several git runs on different folders do not depend on each other.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace vorn {

template <typename Call>
void for_each_index_bounded(size_t count, size_t width, Call const& call)
{
    std::atomic<size_t> next {0};
    auto drain = [&] {
        for (size_t index = next.fetch_add(1); index < count; index = next.fetch_add(1))
            call(index);
    };
    size_t helper_count = std::min(std::max<size_t>(width, 1), count);
    helper_count = helper_count > 0 ? helper_count - 1 : 0;
    std::vector<std::thread> helpers;
    helpers.reserve(helper_count);
    for (size_t k = 0; k < helper_count; ++k) {
        try {
            helpers.emplace_back(drain);
        } catch (std::system_error const&) {
            // No more threads to be had: those that started, and this one, take every index.
            break;
        }
    }
    drain();
    for (auto& helper : helpers)
        helper.join();
}

// How many folders to read at once: a few, never more than the machine has cores.
inline size_t parallel_read_width(size_t at_most = 4)
{
    size_t cores = std::thread::hardware_concurrency();
    return std::max<size_t>(1, std::min(at_most, cores == 0 ? 1 : cores));
}

}
