#include "git_ops/file_diff.h"

#include "support/test_repo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vorn;
using namespace vorn::test;

namespace {

std::string header(std::string const& path, size_t lines)
{
    return "diff --git a/" + path + " b/" + path + "\nnew file mode 100644\n--- /dev/null\n+++ b/" + path + "\n@@ -0,0 +1,"
        + std::to_string(lines) + " @@\n";
}

}

TEST(UntrackedFileDiff, WholeFileAsAdded)
{
    IsolatedHome home;
    TempDir dir;
    struct Case {
        std::string content;
        std::string expected_body;
        size_t lines;
    };
    std::vector<Case> const cases {
        {"a\nb\n", "+a\n+b\n", 2},
        {"a\nb", "+a\n+b\n", 2},
        {"", "", 0},
        {"\n", "+\n", 1},
        {"a\r\nb\r\n", "+a\n+b\n", 2},
        {"a\\ no marker", "+a\\ no marker\n", 1},
    };
    TestRepo writer;
    for (auto const& c : cases) {
        writer.write_in(dir.path(), "sub/f.txt", c.content);
        EXPECT_EQ(untracked_file_diff(dir.path(), "sub/f.txt"), header("sub/f.txt", c.lines) + c.expected_body) << c.content;
    }
    writer.write_in(dir.path(), "bin.dat", std::string("\xFF\xFE\x00x", 4));
    EXPECT_EQ(untracked_file_diff(dir.path(), "bin.dat"),
        "diff --git a/bin.dat b/bin.dat\nnew file mode 100644\nBinary file bin.dat added");
    EXPECT_EQ(untracked_file_diff(dir.path(), "absent.txt"), "");
    EXPECT_EQ(untracked_file_diff(dir.path(), "sub"), "");
}

TEST(UntrackedFileDiff, NeverReadsOutsideTheFolder)
{
    IsolatedHome home;
    TempDir root;
    auto folder = root.path() / "work";
    TestRepo writer;
    writer.write_in(root.path(), "secret.txt", "secret\n");
    writer.write_in(folder, "inside.txt", "fine\n");
    std::filesystem::create_symlink(root.path() / "secret.txt", folder / "link-out");
    std::filesystem::create_symlink(root.path(), folder / "dir-out");
    std::filesystem::create_symlink(folder / "inside.txt", folder / "link-in");
    ::mkfifo((folder / "fifo").c_str(), 0600);

    for (std::string path : {(root.path() / "secret.txt").string(), std::string("../secret.txt"),
             std::string("sub/../../secret.txt"), std::string("link-out"), std::string("dir-out/secret.txt"),
             std::string("fifo"), std::string("")})
        EXPECT_EQ(untracked_file_diff(folder, path), "") << path;
    EXPECT_EQ(untracked_file_diff(folder, "link-in"), header("link-in", 1) + "+fine\n");
    std::filesystem::create_directories(folder / "x");
    EXPECT_EQ(untracked_file_diff(folder, "./x/../inside.txt"), header("./x/../inside.txt", 1) + "+fine\n");
}

TEST(WorktreeFileDiff, GitsTextElseTheMadeUpDiff)
{
    IsolatedHome home;
    TestRepo repo;
    repo.write("tracked.txt", "one\n");
    repo.write("image.bin", std::string("\x00\x01", 2));
    repo.commit_all("files");

    // A tracked file without a change gets the whole-file diff.
    EXPECT_EQ(*worktree_file_diff(repo.path(), "tracked.txt"), header("tracked.txt", 1) + "+one\n");

    repo.write("tracked.txt", "two\n");
    repo.write("image.bin", std::string("\x00\x02", 2));
    auto changed = worktree_file_diff(repo.path(), "tracked.txt");
    ASSERT_TRUE(changed);
    EXPECT_EQ(*changed, repo.git({"diff", "HEAD", "--", "tracked.txt"}) + "\n");
    EXPECT_TRUE(changed->ends_with("+two\n"));
    EXPECT_TRUE(worktree_file_diff(repo.path(), "image.bin")->ends_with("Binary files a/image.bin and b/image.bin differ\n"));

    repo.write("new.txt", "n\n");
    EXPECT_EQ(*worktree_file_diff(repo.path(), "new.txt"), header("new.txt", 1) + "+n\n");
    EXPECT_EQ(*worktree_file_diff(repo.path(), "nowhere.txt"), "");

    auto gone = worktree_file_diff(repo.path() / "gone", "x");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().shown(), "Worktree directory missing: " + (repo.path() / "gone").string());

    // A repository without a commit: git prints nothing, the file is shown whole.
    TestRepo unborn({.initial_commit = false});
    unborn.write("first.txt", "f\n");
    EXPECT_EQ(*worktree_file_diff(unborn.path(), "first.txt"), header("first.txt", 1) + "+f\n");
}
