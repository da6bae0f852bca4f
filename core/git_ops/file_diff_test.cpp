/*
 * Runs the two diff functions on real temporary folders and repositories and compares their text
 * with what git prints. git_new_file supplies the expected whole-file diff, while direct checks
 * cover file modes, links and refused paths. The last test follows worktree_file_diff from the
 * diff against HEAD to its new-file fallback. Each test declares its IsolatedHome first, so it
 * outlives the folders and repositories made after it.
 */
#include "git_ops/file_diff.h"

#include "support/test_repo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// What git prints for file as a new file, compared with nothing.
std::string git_new_file(std::filesystem::path const& folder, std::string const& file)
{
    // This repository only lends its git runner; the command runs in the given folder. git exits
    // with 1 when the two sides differ, so the text is taken without checking the exit code.
    TestRepo runner({.initial_commit = false});
    return runner.try_git(folder, {"-c", "core.quotePath=false", "diff", "--no-color", "--no-index", "--", "/dev/null", file})
        .stdout_text;
}

}

TEST(UntrackedFileDiff, AsGitShowsANewFile)
{
    IsolatedHome home;
    TempDir dir;
    TestRepo writer;
    // The contents cover a missing final line break, an empty file, CR bytes and bytes that are
    // not valid UTF-8.
    for (std::string content : {"a\nb\n", "a\nb", "", "\n", "a\r\nb\r\n", "a\\ no marker", "\xff\xfe latin\n"}) {
        writer.write_in(dir.path(), "sub/f.txt", content);
        auto shown = untracked_file_diff(dir.path(), "sub/f.txt");
        EXPECT_EQ(shown, git_new_file(dir.path(), "sub/f.txt")) << content;
        EXPECT_TRUE(shown.starts_with("diff --git a/sub/f.txt b/sub/f.txt\nnew file mode 100644\n")) << shown;
    }
    // The explicit length of 4 keeps the NUL byte and the "x" after it; the NUL is what makes git
    // call the file binary.
    writer.write_in(dir.path(), "bin.dat", std::string("\xFF\xFE\x00x", 4));
    EXPECT_TRUE(untracked_file_diff(dir.path(), "bin.dat").ends_with("Binary files /dev/null and b/bin.dat differ\n"));
    writer.write_in(dir.path(), "run.sh", "echo\n");
    std::filesystem::permissions(dir.path() / "run.sh", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    EXPECT_TRUE(untracked_file_diff(dir.path(), "run.sh").starts_with("diff --git a/run.sh b/run.sh\nnew file mode 100755\n"));
    // Neither a missing name nor a folder is a regular file or a link, so git is not started for
    // them.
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
    ::mkfifo((folder / "fifo").c_str(), 0600);

    // "dir-out/../secret.txt" looks as if it stays inside, but the link is resolved first, so its
    // parent is the folder above root. The fifo lies inside and is refused for its type, since
    // opening it would block.
    for (std::string path : {(root.path() / "secret.txt").string(), std::string("../secret.txt"),
             std::string("sub/../../secret.txt"), std::string("dir-out/secret.txt"), std::string("dir-out/../secret.txt"),
             std::string("fifo"), std::string(""), std::string("."), std::string("..")})
        EXPECT_EQ(untracked_file_diff(folder, path), "") << path;
    // A link is shown as a link: the text of its target, never the file it points to.
    auto link = untracked_file_diff(folder, "link-out");
    // 120000 is the mode git gives a symbolic link.
    EXPECT_NE(link.find("new file mode 120000\n"), std::string::npos) << link;
    EXPECT_NE(link.find("+" + (root.path() / "secret.txt").string() + "\n"), std::string::npos) << link;
    // The target path starts with "/", so "+secret" could only come from the content of the linked
    // file.
    EXPECT_EQ(link.find("+secret"), std::string::npos) << link;
    // The folder x has to exist because the parent "./x/.." is resolved on disk, here back to the
    // folder itself.
    std::filesystem::create_directories(folder / "x");
    EXPECT_NE(untracked_file_diff(folder, "./x/../inside.txt").find("+fine\n"), std::string::npos);
}

TEST(WorktreeFileDiff, GitsTextElseTheMadeUpDiff)
{
    IsolatedHome home;
    TestRepo repo;
    repo.write("tracked.txt", "one\n");
    repo.write("image.bin", std::string("\x00\x01", 2));
    repo.commit_all("files");

    // A tracked file without a change gets the whole-file diff.
    EXPECT_EQ(*worktree_file_diff(repo.path(), "tracked.txt"), git_new_file(repo.path(), "tracked.txt"));

    repo.write("tracked.txt", "two\n");
    repo.write("image.bin", std::string("\x00\x02", 2));
    auto changed = worktree_file_diff(repo.path(), "tracked.txt");
    ASSERT_TRUE(changed);
    // The line break is added because worktree_file_diff keeps the one git prints at the end.
    EXPECT_EQ(*changed, repo.git({"diff", "HEAD", "--", "tracked.txt"}) + "\n");
    EXPECT_TRUE(changed->ends_with("+two\n"));
    EXPECT_TRUE(worktree_file_diff(repo.path(), "image.bin")->ends_with("Binary files a/image.bin and b/image.bin differ\n"));

    repo.write("new.txt", "n\n");
    EXPECT_EQ(*worktree_file_diff(repo.path(), "new.txt"), git_new_file(repo.path(), "new.txt"));
    // Nothing differs from HEAD and no base is given, so the new-file fallback decides, and it
    // answers "" for a missing file.
    EXPECT_EQ(*worktree_file_diff(repo.path(), "nowhere.txt"), "");

    auto gone = worktree_file_diff(repo.path() / "gone", "x");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().shown(), "Worktree directory missing: " + (repo.path() / "gone").string());

    // A repository without a commit: git prints nothing, the file is shown whole.
    TestRepo unborn({.initial_commit = false});
    unborn.write("first.txt", "f\n");
    EXPECT_EQ(*worktree_file_diff(unborn.path(), "first.txt"), git_new_file(unborn.path(), "first.txt"));
}
