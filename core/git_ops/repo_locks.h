#pragma once
// The locks of each repository, created on first use and never removed: a read-write lock that
// queries take for reading and commands that change the repository for writing, and the worktree
// lock that everything taking away or adding its worktrees and agent branches holds (creation,
// where naming races would put an agent in the user's own checkout; removal; branch deletion; the
// orphan clean-up, which must never judge a worktree that a spawn is making).
//
// Lock order, per repository: the read-write lock first, then the worktree lock; nothing that
// holds the worktree lock asks for the read-write lock. No lock of AppState is held across either.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorn {

// A read-write lock that lets a waiting writer in before new readers: once a writer waits, readers
// that come later wait behind it, so a stream of status queries never keeps a commit or merge out.
// Usable with std::unique_lock and std::shared_lock. Not recursive: a thread that holds it for
// reading must not ask for it again.
class RepoLock {
public:
    void lock();
    bool try_lock();
    void unlock();
    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_readers = 0;
    size_t m_waiting_writers = 0;
    bool m_writing = false;
};

class RepoLocks {
public:
    // The lock of the repository at path; the same lock for every spelling of the same path.
    std::shared_ptr<RepoLock> lock_for(std::string_view repo_path);

    // The worktree lock of the repository at path; the same for every spelling of the same path.
    std::shared_ptr<std::mutex> worktree_lock_for(std::string_view repo_path);

    // The key under which a path's lock is kept.
    static std::string normalize_key(std::string_view repo_path);

private:
    std::mutex m_mutex;
    struct Locks {
        std::shared_ptr<RepoLock> read_write = std::make_shared<RepoLock>();
        std::shared_ptr<std::mutex> worktrees = std::make_shared<std::mutex>();
    };
    std::unordered_map<std::string, Locks> m_locks;
};

}
