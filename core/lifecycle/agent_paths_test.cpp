/*
 * Tests the id rule, the acceptance of resumed worktree paths and the refusal to write private
 * files through a link. The first two run tables of cases through one loop; the path test works on
 * a real folder tree, because links are resolved on disk. The last one writes a file successfully,
 * then swaps the folder for a link and expects the same call to fail.
 */
#include "lifecycle/agent_paths.h"
#include "lifecycle/private_files.h"

#include "base/file_io.h"

#include "support/test_env.h"
#include "support/whole_file.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

namespace fs = std::filesystem;

TEST(AgentPaths, AgentIdRule)
{
    struct Case {
        std::string id;
        bool valid;
    };
    // The 64 and 65 character ids sit on either side of the limit. The id with a NUL byte is built
    // with an explicit length of 3; without it the string would end after "a" and be valid.
    for (auto const& [id, valid] : std::initializer_list<Case> {
             {"3f2a6c1e-0b7d-4d52-9c11-8a1f2b3c4d5e", true},
             {"A-z-0", true},
             {std::string(64, 'a'), true},
             {std::string(65, 'a'), false},
             {"", false},
             {"../x", false},
             {"a/b", false},
             {"a b", false},
             {"a_b", false},
             {"é", false},
             {std::string("a\0b", 3), false},
         }) {
        auto result = validate_agent_id(id);
        EXPECT_EQ(result.has_value(), valid) << id;
        if (!result) {
            EXPECT_NE(result.error().shown().find("1 to 64 characters"), std::string::npos);
        }
    }
}

TEST(AgentPaths, ResumedWorktreePathMustBeOurs)
{
    test::IsolatedHome home;
    test::TempDir root;
    auto workspace = root.path() / "repo";
    // Only "elephant" is created. The "vorn-agent-1" row names a folder that is not on disk and
    // must be accepted all the same.
    fs::create_directories(workspace / ".worktrees" / "vorn" / "elephant");
    fs::create_directories(root.path() / "elsewhere");
    // A symbolic link inside .worktrees that leads out of it.
    fs::create_directory_symlink(root.path() / "elsewhere", workspace / ".worktrees" / "escape");
    // This id makes the scratch folder name "vorn-free-agent-1", so the row ending in "-2" stands
    // for another agent's folder.
    std::string id = "agent-1";
    struct Case {
        fs::path path;
        bool with_workspace;
        bool accepted;
    };
    for (auto const& [path, with_workspace, accepted] : std::initializer_list<Case> {
             {workspace / ".worktrees" / "vorn" / "elephant", true, true},
             {workspace / ".worktrees" / "vorn-agent-1", true, true}, // legacy layout, gone or not
             {workspace / ".worktrees" / "vorn" / "elephant" / "", true, true},
             {workspace / ".worktrees", true, false}, // the folder itself
             {workspace, true, false},                // the main checkout
             {workspace / ".worktrees" / ".." / "src", true, false},
             {workspace / ".worktrees" / "escape", true, false},
             {workspace / ".worktrees" / "escape" / "x", true, false},
             {fs::path(".worktrees/vorn/elephant"), true, false}, // relative
             {home.temp() / "vorn-free-agent-1", false, true},
             {home.temp() / "vorn-free-agent-1", true, true},
             {home.temp() / "vorn-free-agent-2", false, false},
             {home.temp() / "vorn-free-agent-1" / "sub", false, false},
             {workspace / ".worktrees" / "vorn" / "elephant", false, false},
             {root.path() / "elsewhere", false, false},
         }) {
        // Left empty for a free agent. The "elephant" folder is accepted with the workspace and
        // refused without it, since nothing then vouches for it.
        std::optional<fs::path> ws;
        if (with_workspace)
            ws = workspace;
        auto result = validate_resumed_worktree_path(path, ws, id);
        EXPECT_EQ(result.has_value(), accepted) << path << " workspace " << with_workspace;
        if (!result) {
            EXPECT_TRUE(result.error().shown().starts_with("Invalid path: ")) << result.error().shown();
        }
    }
}

// The program's own files go only into its checked private folder: a link standing in its place
// (to a folder the user can write, or someone else's) is refused and nothing lands behind it.
TEST(AgentPaths, PrivateFilesAreWrittenOnlyIntoTheCheckedFolder)
{
    test::IsolatedHome home;
    auto written = write_private_file("icon.png", "png");
    ASSERT_TRUE(written) << written.error().shown();
    EXPECT_EQ(*written, home.runtime() / "vorn" / "icon.png");
    EXPECT_TRUE(is_private_folder(home.runtime() / "vorn"));
    EXPECT_EQ(read_file(*written).value_or(""), "png");

    // The real folder has to go first, as a link cannot be created under a name already taken.
    fs::remove_all(home.runtime() / "vorn");
    // The target belongs to this user, so ownership alone would not get it refused; being reached
    // through a link must.
    auto target = home.home() / "target";
    fs::create_directories(target);
    fs::create_directory_symlink(target, home.runtime() / "vorn");
    auto refused = write_private_file("icon.png", "png");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().shown().find("is not a private folder of this user"), std::string::npos) << refused.error().shown();
    // The error text alone would not show that no file was written before the refusal.
    EXPECT_TRUE(fs::is_empty(target));
}

}
}
