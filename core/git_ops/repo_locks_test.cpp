/*
 * Checks which path spellings share a lock, that racing first calls get the same one, and that a
 * waiting writer holds back new readers. The last test drives a RepoLock directly with a second
 * thread and polls, since the moment a writer starts to wait cannot be seen from outside.
 */
#include "git_ops/repo_locks.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <shared_mutex>
#include <thread>
#include <vector>

using namespace vorn;

TEST(RepoLocks, KeysComparePathsComponentByComponent)
{
    struct Case {
        std::string a;
        std::string b;
        bool same;
    };
    std::vector<Case> const cases {
        {"/src/app", "/src/app/", true},
        {"/src/app", "/src//app", true},
        {"/src/app", "/src/./app/.", true},
        {"/src/app", "//src/app", true},
        {"/src/app", "/Src/app", false},   // no case folding
        {"/src/app", "\\src\\app", false}, // "\" is an ordinary character
        {"/src/a\\b", "/src/a\\b/", true},
        {"/src/app", "src/app", false}, // relative and absolute differ
        {"src/app", "./src/app", true},
        {"/src/app", "/src/app/..", false}, // ".." is not resolved
        {"/", "//", true},
        {"", ".", true},
    };
    for (auto const& c : cases) {
        // A fresh set for each case, so no lock made by an earlier case can take part.
        RepoLocks locks;
        EXPECT_EQ(RepoLocks::normalize_key(c.a) == RepoLocks::normalize_key(c.b), c.same) << c.a << " | " << c.b;
        EXPECT_EQ(locks.lock_for(c.a) == locks.lock_for(c.b), c.same) << c.a << " | " << c.b;
    }
}

TEST(RepoLocks, ConcurrentFirstCallsShareOneLock)
{
    for (int round = 0; round < 20; ++round) {
        // Only the first call for a key creates its lock, so each round needs a new set to repeat
        // the race.
        RepoLocks locks;
        std::vector<std::shared_ptr<RepoLock>> seen(8);
        std::vector<std::thread> threads;
        // Odd threads use the spelling with a trailing "/", so both spellings race for one key.
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&, i] { seen[i] = locks.lock_for(i % 2 ? "/repo/" : "/repo"); });
        for (auto& thread : threads)
            thread.join();
        for (auto const& lock : seen)
            EXPECT_EQ(lock, seen[0]);
    }
}

TEST(RepoLock, AWaitingWriterGoesBeforeNewReaders)
{
    RepoLock lock;
    std::shared_lock first_reader(lock);
    // Readers share the lock while no writer waits.
    ASSERT_TRUE(lock.try_lock_shared());
    lock.unlock_shared();

    std::atomic<bool> written = false;
    std::thread writer([&] {
        std::unique_lock writing(lock);
        written = true;
    });
    // Once the writer waits, a new reader is turned away although only readers hold the lock.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool refused = false;
    while (!refused && std::chrono::steady_clock::now() < deadline) {
        refused = !lock.try_lock_shared();
        if (!refused) {
            // A successful try counts as a reader and must be given back, or the writer would
            // never get in.
            lock.unlock_shared();
            std::this_thread::yield();
        }
    }
    // This does not end the test on failure: the writer thread must still be joined below.
    EXPECT_TRUE(refused);
    EXPECT_FALSE(written);
    // Must come before the join, because the writer cannot finish while this reader holds the
    // lock.
    first_reader.unlock();
    writer.join();
    EXPECT_TRUE(written);
    // With the writer gone, readers and writers get the lock again.
    ASSERT_TRUE(lock.try_lock_shared());
    EXPECT_FALSE(lock.try_lock());
    lock.unlock_shared();
    ASSERT_TRUE(lock.try_lock());
    lock.unlock();
}
