/*
 * Checks the search for a render node against temporary folders, and the variables that keep
 * OpenGL unloaded against the test process's real environment. The second test puts each variable
 * into a known state with EnvVar, makes the call, then looks from two sides: getenv shows what
 * this program sees, environment_with_changes({}) what a child would be given.
 */
#include "platform/gpu_renderer.h"
#include "platform/spawn_support.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        // With no entries the folder is never created, so the first case passes a path that does
        // not exist: opening it reports an error and the answer is false.
        if (!c.entries.empty())
            std::filesystem::create_directory(dri);
        // Empty regular files are enough, because the search looks at the start of the name and at
        // read and write access, not at the kind of file.
        for (auto const* name : c.entries)
            std::ofstream(dri / name) << "";
        EXPECT_EQ(has_gpu_render_node(dri), c.expected) << c.what;
    }
}

TEST(GpuRenderer, OpenGlStaysUnloadedOnlyWithoutAGpuAndNeverOverTheUsersChoice)
{
    auto value = [](char const* name) -> std::optional<std::string> {
        char const* text = std::getenv(name);
        return text ? std::optional<std::string>(text) : std::nullopt;
    };
    // What is set here is kept from children by name for the rest of this process: the user's own
    // values are looked at first.
    {
        vorn::test::EnvVar gl("GDK_GL", "always");
        vorn::test::EnvVar dmabuf("WEBKIT_DISABLE_DMABUF_RENDERER", "0");
        // Left unset while the other two have values: the call must decide for each variable
        // separately and fill in this one alone.
        vorn::test::EnvVar device("WEBKIT_WEB_RENDER_DEVICE_FILE", std::nullopt);
        keep_opengl_unloaded_without_gpu(false);
        EXPECT_EQ(value("GDK_GL"), "always") << "what the user set stays";
        EXPECT_EQ(value("WEBKIT_DISABLE_DMABUF_RENDERER"), "0");
        EXPECT_EQ(value("WEBKIT_WEB_RENDER_DEVICE_FILE"), "/dev/null");
        auto inherited = environment_with_changes({});
        EXPECT_NE(std::find(inherited.begin(), inherited.end(), "GDK_GL=always"), inherited.end())
            << "children inherit what the user set";
    }
    {
        vorn::test::EnvVar gl("GDK_GL", std::nullopt);
        vorn::test::EnvVar dmabuf("WEBKIT_DISABLE_DMABUF_RENDERER", std::nullopt);
        vorn::test::EnvVar device("WEBKIT_WEB_RENDER_DEVICE_FILE", std::nullopt);
        // Returns before it touches a variable, so all three are still unset for the call with
        // false below.
        keep_opengl_unloaded_without_gpu(true);
        EXPECT_EQ(value("GDK_GL"), std::nullopt) << "a GPU keeps its acceleration";
        EXPECT_EQ(value("WEBKIT_DISABLE_DMABUF_RENDERER"), std::nullopt);
        EXPECT_EQ(value("WEBKIT_WEB_RENDER_DEVICE_FILE"), std::nullopt);

        keep_opengl_unloaded_without_gpu(false);
        EXPECT_EQ(value("GDK_GL"), "disable");
        EXPECT_EQ(value("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
        EXPECT_EQ(value("WEBKIT_WEB_RENDER_DEVICE_FILE"), "/dev/null");
        for (auto const& entry : environment_with_changes({}))
            EXPECT_FALSE(entry.starts_with("GDK_GL=") || entry.starts_with("WEBKIT_")) << entry << " reaches a child";
    }
}
