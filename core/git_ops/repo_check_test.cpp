/*
 * Checks the repository test and "git init" on real temporary folders, including the exact texts a
 * user sees on failure. Refusals are checked by their side effects too: nothing may be created
 * where init was refused.
 */
#include "git_ops/repo_check.h"

#include "support/test_repo.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

TEST(RepoCheck, LooksOnlyAtTheFolderItself)
{
    IsolatedHome home;
    TestRepo repo;
    // A linked worktree gives the case where ".git" is no folder.
    auto worktree = repo.add_worktree("linked", "linked");
    std::filesystem::create_directories(repo.path() / "sub");
    struct Case {
        std::string path;
        bool is_repo;
    };
    std::vector<Case> const cases {
        {repo.dir(), true},
        {repo.dir() + "/", true},
        {worktree.string(), true}, // ".git" is a file here
        {(repo.path() / "sub").string(), false},
        {(repo.path() / "missing").string(), false},
        {"", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_git_repo(c.path), c.is_repo) << c.path;
}

TEST(RepoCheck, InitRefusesTheRootOfTheFileSystem)
{
    IsolatedHome home;
    TempDir dir;
    // This path looks like an ordinary subfolder; only resolving the link shows that it is the
    // root.
    std::filesystem::create_directory_symlink("/", dir.path() / "top");
    for (std::string path : {std::string("/"), std::string("//"), std::string("/tmp/.."), std::string("/."),
             (dir.path() / "top").string()}) {
        auto refused = init_git_repo(path);
        ASSERT_FALSE(refused) << path;
        EXPECT_EQ(refused.error().shown(), "Invalid path: " + path + " is the root of the file system");
    }
    // The error text alone would not prove that git was never run there.
    EXPECT_FALSE(std::filesystem::exists("/.git"));
}

TEST(RepoCheck, InitMakesARepository)
{
    IsolatedHome home;
    TempDir dir;
    EXPECT_TRUE(init_git_repo(dir.path().string()));
    EXPECT_TRUE(is_git_repo(dir.path().string()));

    auto missing = dir.path() / "missing";
    auto failed = init_git_repo(missing.string());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().shown(), "Failed to run git init: No such file or directory (os error 2)");
    // A failed init must not create the folder it was asked for.
    EXPECT_FALSE(std::filesystem::exists(missing));

    // git's own failure keeps its final line break. A ".git" that is a plain file makes git fail.
    auto broken = dir.path() / "broken";
    std::filesystem::create_directories(broken);
    TestRepo helper;
    // git expects a ".git" file to hold a "gitdir:" line, so it starts normally and then exits
    // with an error. That reaches the second failure text, not the "Failed to run" one.
    helper.write_in(broken, ".git", "not a gitdir line\n");
    auto refused = init_git_repo(broken.string());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().shown().starts_with("git init failed: ")) << refused.error().shown();
    EXPECT_TRUE(refused.error().shown().ends_with("\n"));
}
