#include "worktree/orphan_cleanup.h"

#include "support/test_repo.h"
#include "worktree/worktree_create.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::IsolatedHome;
using test::TestRepo;
using test::TestRepoOptions;

bool branch_exists(TestRepo const& repo, std::string const& branch)
{
    return repo.try_git(repo.path(), {"rev-parse", "--verify", "--quiet", "refs/heads/" + branch}).exit_code == 0;
}

// A linked worktree at a path inside the repository (the shared helper puts them beside it).
fs::path add_inner_worktree(TestRepo const& repo, std::string const& relative, std::string const& branch)
{
    auto folder = repo.path() / relative;
    repo.git({"worktree", "add", "--quiet", "-b", branch, folder.string(), "HEAD"});
    return folder;
}

struct Cleanup {
    TestRepo const& repo;
    std::vector<std::string> active_ids = {};
    std::vector<fs::path> listed_paths = {};
    std::vector<std::string> listed_branches = {};

    uint32_t run() const
    {
        OrphanCleanupRequest request;
        request.workspaces = {repo.path()};
        request.guards = make_orphan_guards({}, listed_paths, active_ids, fs::current_path());
        request.protected_branches = [branches = listed_branches] { return branches; };
        RepoLocks locks;
        return cleanup_orphans(locks, request);
    }
};

// A repository whose default branch is master (its remote's HEAD says so): a cleaner that
// compared against a literal main would find no main, learn nothing and remove everything.
void make_master_the_default(TestRepo& repo)
{
    repo.git({"branch", "-m", "main", "master"});
    repo.git({"push", "--quiet", "-u", "origin", "master"});
    repo.git_in(repo.remote(), {"symbolic-ref", "HEAD", "refs/heads/master"});
    repo.git({"push", "--quiet", "origin", "--delete", "main"});
    repo.git({"remote", "set-head", "origin", "--auto"});
}

TEST(OrphanCleanup, OnAMasterRepositoryCommittedUnmergedWorkSurvivesAndMergedWorkGoes)
{
    IsolatedHome home;
    TestRepo repo(TestRepoOptions {.with_remote = true});
    make_master_the_default(repo);
    StarterNames names;
    RepoLocks locks;
    auto with_work = create_agent_worktree(locks, repo.path(), "work", home.data(), names);
    auto merged = create_agent_worktree(locks, repo.path(), "done", home.data(), names);
    ASSERT_TRUE(with_work && merged);
    repo.write_in(with_work->folder, "feature.txt", "feature\n");
    repo.commit_all_in(with_work->folder, "Agent work");
    repo.git({"branch", "vorn/stale"});

    EXPECT_EQ(Cleanup {repo}.run(), 1u);
    EXPECT_TRUE(fs::exists(with_work->folder / "feature.txt"));
    EXPECT_TRUE(branch_exists(repo, "vorn/work"));
    EXPECT_FALSE(fs::exists(merged->folder));
    EXPECT_FALSE(branch_exists(repo, "vorn/done"));
    // A branch with nothing beyond master is pruned; the one with work stays.
    EXPECT_FALSE(branch_exists(repo, "vorn/stale"));
}

TEST(OrphanCleanup, WithoutARemoteMergedMeansOnTheLocalDefaultBranch)
{
    struct Case {
        char const* name;
        std::optional<std::string> init_default; // init.defaultBranch
        bool detach_checkout;                    // the main checkout has no branch
        uint32_t removed;
    };
    for (auto const& c : std::initializer_list<Case> {
             {"the main checkout's branch", std::nullopt, false, 1},
             {"init.defaultBranch", "main", true, 1},
             {"init.defaultBranch naming no branch falls back to the checkout's", "trunk", false, 1},
             {"no default branch at all", std::nullopt, true, 0},
         }) {
        IsolatedHome home;
        TestRepo repo; // no remote
        StarterNames names;
        RepoLocks locks;
        auto merged = create_agent_worktree(locks, repo.path(), "a1", home.data(), names);
        auto with_work = create_agent_worktree(locks, repo.path(), "a2", home.data(), names);
        ASSERT_TRUE(merged && with_work);
        repo.write_in(with_work->folder, "feature.txt", "feature\n");
        repo.commit_all_in(with_work->folder, "Agent work");
        repo.git({"branch", "vorn/stale"});
        if (c.init_default)
            repo.git({"config", "init.defaultBranch", *c.init_default});
        if (c.detach_checkout)
            repo.git({"checkout", "--quiet", "--detach"});

        EXPECT_EQ(Cleanup {repo}.run(), c.removed) << c.name;
        EXPECT_EQ(fs::exists(merged->folder), c.removed == 0) << c.name;
        EXPECT_EQ(branch_exists(repo, "vorn/stale"), c.removed == 0) << c.name;
        EXPECT_TRUE(fs::exists(with_work->folder / "feature.txt")) << c.name;
        EXPECT_TRUE(branch_exists(repo, "vorn/a2")) << c.name;
    }
}

// A spawn holds the repository's worktree lock from making its worktree until its agent is listed;
// the clean-up takes the same lock and reads the listed agents only then.
TEST(OrphanCleanup, AWorktreeWhoseAgentIsBeingListedSurvives)
{
    IsolatedHome home;
    TestRepo repo(TestRepoOptions {.with_remote = true});
    std::mutex listed_mutex;
    std::vector<fs::path> listed;
    RepoLocks locks;
    StarterNames names;
    std::unique_lock spawn_hold(*locks.worktree_lock_for(repo.path().string()));
    auto made = create_agent_worktree_locked(repo.path(), "new", home.data(), names);
    ASSERT_TRUE(made);

    auto cleanup = std::async(std::launch::async, [&] {
        OrphanCleanupRequest request;
        request.workspaces = {repo.path()};
        request.current_guards = [&] {
            std::lock_guard lock(listed_mutex);
            return make_orphan_guards({}, listed, {}, fs::current_path());
        };
        return cleanup_orphans(locks, request);
    });
    // Give a clean-up that does not wait for the lock the time to do its harm.
    cleanup.wait_for(std::chrono::milliseconds(300));
    {
        std::lock_guard lock(listed_mutex);
        listed.push_back(made->folder);
    }
    spawn_hold.unlock();
    EXPECT_EQ(cleanup.get(), 0u);
    EXPECT_TRUE(fs::exists(made->folder));
    EXPECT_TRUE(branch_exists(repo, "vorn/new"));
}

TEST(OrphanCleanup, FoldersWithoutTheirOwnGitAreLeftAloneAndPruned)
{
    IsolatedHome home;
    TestRepo repo(TestRepoOptions {.with_remote = true});
    // A worktree whose .git was lost, and a stray folder: both sit inside the user's checkout,
    // where git would answer for the enclosing repository.
    auto lost = add_inner_worktree(repo, ".worktrees/vorn/zebra", "vorn/lost");
    fs::remove(lost / ".git");
    auto stray = repo.path() / ".worktrees" / "vorn-stray";
    repo.write_in(stray, "notes.txt", "my notes\n");

    EXPECT_EQ(Cleanup {repo}.run(), 0u);
    EXPECT_TRUE(fs::exists(lost / "README.md"));
    EXPECT_TRUE(fs::exists(stray / "notes.txt"));
    // git forgot the worktree whose folder no longer is one.
    EXPECT_EQ(repo.git({"worktree", "list"}).find("zebra"), std::string::npos);
    EXPECT_TRUE(fs::exists(repo.path() / "README.md"));
}

TEST(OrphanCleanup, GuardsAndTheOwnSettingsFile)
{
    IsolatedHome home;
    TestRepo repo(TestRepoOptions {.with_remote = true});
    StarterNames names;
    RepoLocks locks;
    auto listed = create_agent_worktree(locks, repo.path(), "listed", home.data(), names);
    auto untracked = create_agent_worktree(locks, repo.path(), "untracked", home.data(), names);
    auto edited_settings = create_agent_worktree(locks, repo.path(), "edited", home.data(), names);
    auto legacy = add_inner_worktree(repo, ".worktrees/vorn-active", "vorn/active");
    auto foreign = add_inner_worktree(repo, ".worktrees/vorn/foreign", "user-branch");
    ASSERT_TRUE(listed && untracked && edited_settings);
    repo.write_in(untracked->folder, "new.txt", "new\n");
    repo.write_in(edited_settings->folder, ".claude/settings.local.json", "{}");

    Cleanup cleanup {repo, {"active"}, {listed->folder}, {"vorn/listed"}};
    // Only the foreign worktree goes (it has no work); its branch is not ours to delete.
    EXPECT_EQ(cleanup.run(), 1u);
    for (auto const& kept : {listed->folder, untracked->folder, edited_settings->folder, legacy})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_FALSE(fs::exists(foreign));
    EXPECT_TRUE(branch_exists(repo, "user-branch"));
    EXPECT_TRUE(branch_exists(repo, "vorn/listed"));
}

}
}
