#pragma once
// Calls a blocking function for each item at the same time, one thread per item (the last item on
// the caller's thread), and returns once every call has returned. Used to stop several programs at
// once: each stop may wait up to about 2 s, and one after another they would add up.

#include <system_error>
#include <thread>
#include <vector>

namespace vorn {

template <typename Items, typename Call>
void for_each_together(Items const& items, Call const& call)
{
    std::vector<std::thread> helpers;
    helpers.reserve(items.size());
    auto last = items.end();
    if (items.begin() != items.end())
        --last;
    for (auto it = items.begin(); it != last; ++it) {
        try {
            helpers.emplace_back([&call, &item = *it] { call(item); });
        } catch (std::system_error const&) {
            // No thread to be had: this one runs here, before the others are waited for.
            call(*it);
        }
    }
    if (last != items.end())
        call(*last);
    for (auto& helper : helpers)
        helper.join();
}

}
