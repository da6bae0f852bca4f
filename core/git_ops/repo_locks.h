#pragma once
// One read-write lock per repository, created on first use and never removed. Queries take it for
// reading, commands that change the repository for writing.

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

    // The key under which a path's lock is kept.
    static std::string normalize_key(std::string_view repo_path);

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<RepoLock>> m_locks;
};

}
