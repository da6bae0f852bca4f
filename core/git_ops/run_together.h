#pragma once
// Runs two blocking calls at the same time and answers both results: the second on a thread of its
// own, the first on the caller's. Used where two git runs do not depend on each other.

#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace vorn {

template <typename First, typename Second>
auto run_together(First&& first, Second&& second)
{
    using SecondResult = decltype(second());
    std::optional<SecondResult> second_result;
    std::optional<std::thread> helper;
    try {
        helper.emplace([&] { second_result.emplace(second()); });
    } catch (std::system_error const&) {
        // No thread to be had: the two calls simply run one after the other.
    }
    auto first_result = first();
    if (helper)
        helper->join();
    else
        second_result.emplace(second());
    return std::pair(std::move(first_result), std::move(*second_result));
}

}
