#include "platform/gpu_renderer.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vorn;
using vorn::test::TempDir;

TEST(GpuRenderer, FindsOnlyARenderNode)
{
    struct Case {
        char const* what;
        std::vector<char const*> entries;
        bool expected;
    };
    for (auto const& c : std::vector<Case> {
             {"no folder", {}, false},
             {"only a display card", {"card0"}, false},
             {"a render node", {"card0", "renderD128"}, true},
             {"a render node beside others", {"by-path", "renderD129"}, true},
         }) {
        TempDir folder;
        auto dri = folder.path() / "dri";
        if (!c.entries.empty())
            std::filesystem::create_directory(dri);
        for (auto const* name : c.entries)
            std::ofstream(dri / name) << "";
        EXPECT_EQ(has_gpu_render_node(dri), c.expected) << c.what;
    }
}
