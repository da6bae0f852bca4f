/*
 * Plays lists of drag signals into FileDropTracker and compares what it reports with what each
 * case expects. Each case gets a fresh tracker, so nothing carries over between cases, only
 * between the steps of one. Reports are noted as text in the order they came, so a missing, extra
 * or swapped report fails the case, though not one given at the wrong step. Drag values 1 and 2
 * stand for two drag contexts, and 1 used again after a drop plays a reused address.
 */
#include "app/file_drop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vorn;

namespace {

// One signal of a drag: 'm' motion, 'd' data (with the paths), 'x' drop (at 10, 20).
struct Step {
    // Whatever is neither 'm' nor 'd' runs as a drop.
    char kind;
    std::uintptr_t drag;
    // Read for 'd' steps only; the default lets the others leave it out.
    std::vector<std::string> paths = {};
};

// Runs the steps and answers every report as "paths@x,y" in order.
std::vector<std::string> reports(std::vector<Step> const& steps)
{
    FileDropTracker tracker;
    std::vector<std::string> seen;
    for (auto const& step : steps) {
        std::optional<FileDrop> drop;
        if (step.kind == 'm')
            tracker.motion(step.drag);
        else if (step.kind == 'd')
            drop = tracker.data_received(step.drag, step.paths);
        else
            drop = tracker.dropped(step.drag, 10, 20);
        // Motion reports nothing, so drop is still empty after an 'm' step.
        if (!drop)
            continue;
        // Paths are joined with "|": "/a b" and "/c" dropped at 10, 20 become "/a b|/c@10,20".
        std::string text;
        for (auto const& path : drop->paths)
            text += (text.empty() ? "" : "|") + path;
        seen.push_back(text + "@" + std::to_string(drop->x) + "," + std::to_string(drop->y));
    }
    return seen;
}

}

TEST(FileDropTracker, PairsDataAndDropInEitherOrderAndReportsEachDropOnce)
{
    struct Case {
        char const* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    std::vector<Case> const cases {
        {"data while moving, then the drop",
            {{'m', 1}, {'d', 1, {"/a b", "/c"}}, {'m', 1}, {'x', 1}},
            {"/a b|/c@10,20"}},
        {"the drop first, data after it",
            {{'m', 1}, {'x', 1}, {'d', 1, {"/a"}}},
            {"/a@10,20"}},
        {"data of other targets carries no files and does not count",
            {{'m', 1}, {'d', 1, {}}, {'x', 1}, {'d', 1, {}}},
            {}},
        {"data delivered again after the drop is not a second drop",
            {{'d', 1, {"/a"}}, {'x', 1}, {'d', 1, {"/a"}}},
            {"/a@10,20"}},
        {"a drag that left without a drop leaves nothing for the next one",
            {{'m', 1}, {'d', 1, {"/old"}}, {'m', 2}, {'x', 2}},
            {}},
        {"a new drag at the same address after a drop starts anew",
            {{'d', 1, {"/first"}}, {'x', 1}, {'m', 1}, {'x', 1}, {'d', 1, {"/second"}}},
            {"/first@10,20", "/second@10,20"}},
        {"a drop of text only, then a file drag at the reused address",
            {{'m', 1}, {'x', 1}, {'m', 1}, {'d', 1, {"/late"}}},
            {}},
    };
    for (auto const& test : cases)
        EXPECT_EQ(reports(test.steps), test.expected) << test.name;
}
