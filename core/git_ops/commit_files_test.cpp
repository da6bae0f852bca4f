/*
 * Checks the hash rule and the reader of conflicted paths on plain strings, then the file list and
 * diffs of single commits in a real repository. The repository test builds one history, from the
 * root commit over a rename to a merge, and asks about each of these as it goes, so its steps
 * depend on their order.
 */
#include "git_ops/commit_files.h"

#include "support/git_printers.h"
#include "support/test_repo.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;
using S = FileChangeStatus;

TEST(CommitHash, OnlyHexadecimalObjectNames)
{
    for (std::string accepted : std::vector<std::string> {"ABCD", "abcd", std::string(40, 'f'), "0123456789"})
        EXPECT_TRUE(validate_commit_hash(accepted)) << accepted;
    // "HEAD" has an allowed length but fails on its H, and "-abcd" would look like an option to
    // git.
    for (std::string refused : std::vector<std::string> {"HEAD", "abc", std::string(41, 'a'), std::string(64, 'a'), "-abcd", "abcd ", "main", ""}) {
        auto result = validate_commit_hash(refused);
        ASSERT_FALSE(result) << refused;
        EXPECT_EQ(result.error().shown(), "Invalid path: Invalid commit hash: " + refused);
    }
}

TEST(ConflictedPaths, OnlyTheSixConflictCodes)
{
    // "UU" followed by two blanks is just long enough to count and gives an empty path; "UU" and
    // "U" alone are too short and are skipped.
    auto paths = parse_conflicted_paths("UU both.txt\r\nAA added.txt\nAU au.txt\nUA ua.txt\nDU du.txt\nUD ud.txt\n"
                                        "DD both-deleted.txt\n M modified.txt\nUU  \nUU with space.txt\n"
                                        "UU \"quoted\\tname\"\nUU\nU\n");
    EXPECT_EQ(paths, (std::vector<std::string> {"both.txt", "added.txt", "au.txt", "ua.txt", "du.txt", "ud.txt", "", "with space.txt", "\"quoted\\tname\""}));
}

TEST(CommitFiles, AgainstTheFirstParentOrNothing)
{
    IsolatedHome home;
    TestRepo repo;
    auto root = repo.git({"rev-list", "--max-parents=0", "HEAD"});
    auto root_files = list_commit_files(repo.dir(), root);
    ASSERT_TRUE(root_files);
    EXPECT_EQ(*root_files, (std::vector<FileChange> {{"README.md", 1, 0, S::Added, true}}));
    auto root_diff = commit_file_diff(repo.dir(), root, "README.md");
    ASSERT_TRUE(root_diff) << root_diff.error().shown();
    EXPECT_TRUE(root_diff->ends_with("@@ -0,0 +1 @@\n+hello\n")) << *root_diff;

    repo.write("README.md", "hello\nworld\n");
    // The length is given because the text starts with a NUL, where a plain literal would end.
    // Binary content has no line counts, hence 0 and 0 below.
    repo.write("image.bin", std::string("\x00\x01", 2));
    repo.git({"mv", "README.md", "README.txt"});
    repo.write("README.txt", "hello\nworld\n");
    auto second = repo.commit_all("second");
    auto files = list_commit_files(repo.dir(), second);
    ASSERT_TRUE(files);
    // The rename is detected and listed under its new path.
    EXPECT_EQ(*files, (std::vector<FileChange> {{"README.txt", 1, 0, S::Renamed, true}, {"image.bin", 0, 0, S::Added, true}}));

    // A merge commit is seen against its first parent.
    repo.git({"checkout", "--quiet", "-b", "side"});
    repo.write("side.txt", "s\n");
    repo.commit_all("side");
    repo.git({"checkout", "--quiet", "main"});
    repo.write("main.txt", "m\n");
    repo.commit_all("main");
    repo.git({"merge", "--quiet", "--no-ff", "-m", "merge", "side"});
    auto merge = repo.git({"rev-parse", "HEAD"});
    EXPECT_EQ(*list_commit_files(repo.dir(), merge), (std::vector<FileChange> {{"side.txt", 1, 0, S::Added, true}}));
    EXPECT_TRUE(commit_file_diff(repo.dir(), merge, "side.txt")->ends_with("+s\n"));
    // main.txt was already in the first parent, so the diff succeeds with empty text, and that
    // does not set off the fallback for root commits.
    EXPECT_EQ(*commit_file_diff(repo.dir(), merge, "main.txt"), "");

    // A well-formed hash that names no commit.
    std::string nowhere(40, 'a');
    // The list turns git's failure into no files, while the diff passes on the error of its second
    // attempt, the one with --root.
    EXPECT_EQ(*list_commit_files(repo.dir(), nowhere), std::vector<FileChange> {});
    auto no_diff = commit_file_diff(repo.dir(), nowhere, "x");
    ASSERT_FALSE(no_diff);
    EXPECT_TRUE(no_diff.error().shown().starts_with("Failed to spawn agent process: Git error: fatal: bad object"))
        << no_diff.error().shown();
}
