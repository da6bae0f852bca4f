// A restart replaces the program with a new start of itself. The new start gets the environment the
// user started the program with: what this start set for itself (no GPU, the page's heap) is not
// handed on, so the new start does not take it for the user's own and pass it to every agent,
// shell and browser it starts.

#include "base/ignore_error.h"
#include "platform/gpu_renderer.h"
#include "platform/page_heap.h"
#include "support/test_env.h"
#include "support/whole_file.h"
#include "updater/restart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::test;

TEST(Restart, TheNewStartGetsTheUsersEnvironmentWithoutTheProgramsOwnSettings)
{
    TempDir folder;
    auto const program = folder.path() / "restarted";
    auto const seen = folder.path() / "environment";
    std::ofstream(program) << "#!/bin/sh\nenv > '" << seen.string() << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // What the user set stays theirs, whatever the program sets beside it.
    EnvVar users_own("GDK_GL", "the-users-own");
    EnvVar users_other("VORN_TEST_USER_VARIABLE", "kept");
    EnvVar dmabuf("WEBKIT_DISABLE_DMABUF_RENDERER", std::nullopt);
    EnvVar device("WEBKIT_WEB_RENDER_DEVICE_FILE", std::nullopt);
    EnvVar heap("JSC_aggressiveHeapThresholdInMB", std::nullopt);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As a start without a GPU does, first thing.
        keep_opengl_unloaded_without_gpu(false);
        collect_page_heap_as_on_smaller_machines();
        if (!std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") || !std::getenv("JSC_aggressiveHeapThresholdInMB"))
            ::_exit(2);
        // Answers only when the program could not be started.
        ignore_error(restart_into(program), "the exit status tells");
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    auto text = read_file(seen);
    ASSERT_TRUE(text);
    auto environment = "\n" + *text;
    EXPECT_NE(environment.find("\nGDK_GL=the-users-own\n"), std::string::npos) << environment;
    EXPECT_NE(environment.find("\nVORN_TEST_USER_VARIABLE=kept\n"), std::string::npos) << environment;
    for (std::string own : {"WEBKIT_DISABLE_DMABUF_RENDERER=", "WEBKIT_WEB_RENDER_DEVICE_FILE=", "JSC_aggressiveHeapThresholdInMB="})
        EXPECT_EQ(environment.find("\n" + own), std::string::npos) << environment;
}
