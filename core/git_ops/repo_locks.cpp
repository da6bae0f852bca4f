/*
 * Hands out locks by normalized path and implements the read-write lock behind them. A RepoLock's
 * mutex is held only while its counters are read or changed, not while the caller works; waiting
 * callers sleep on one condition variable until an unlock wakes them.
 */
#include "git_ops/repo_locks.h"

#include <vector>

namespace vorn {

// Works on the text alone, without asking the file system: "/src//app/." becomes "/src/app", and
// "./src" becomes "src".
std::string RepoLocks::normalize_key(std::string_view repo_path)
{
    // "/" separates components; repeated and trailing separators and "." components do not make
    // a different repository. "\" is an ordinary character on this platform.
    std::string key;
    bool absolute = !repo_path.empty() && repo_path.front() == '/';
    size_t start = 0;
    // start may equal the size, after a trailing "/" or for an empty path; that last component is
    // empty and skipped.
    while (start <= repo_path.size()) {
        size_t end = repo_path.find('/', start);
        if (end == std::string_view::npos)
            end = repo_path.size();
        auto component = repo_path.substr(start, end - start);
        if (!component.empty() && component != ".") {
            if (!key.empty() || absolute)
                key += '/';
            key += component;
        }
        start = end + 1;
    }
    if (key.empty())
        return absolute ? "/" : ".";
    return key;
}

void RepoLock::lock()
{
    std::unique_lock guard(m_mutex);
    // Counted before the wait, so readers arriving from now on are held back.
    ++m_waiting_writers;
    m_changed.wait(guard, [&] { return !m_writing && m_readers == 0; });
    --m_waiting_writers;
    m_writing = true;
}

bool RepoLock::try_lock()
{
    std::lock_guard guard(m_mutex);
    if (m_writing || m_readers > 0)
        return false;
    m_writing = true;
    return true;
}

void RepoLock::unlock()
{
    {
        std::lock_guard guard(m_mutex);
        m_writing = false;
    }
    // Readers and writers wait on the same variable; waking just one could pick a reader that must
    // go on waiting for a writer.
    m_changed.notify_all();
}

void RepoLock::lock_shared()
{
    std::unique_lock guard(m_mutex);
    m_changed.wait(guard, [&] { return !m_writing && m_waiting_writers == 0; });
    ++m_readers;
}

bool RepoLock::try_lock_shared()
{
    std::lock_guard guard(m_mutex);
    if (m_writing || m_waiting_writers > 0)
        return false;
    ++m_readers;
    return true;
}

void RepoLock::unlock_shared()
{
    bool last = false;
    {
        std::lock_guard guard(m_mutex);
        last = --m_readers == 0;
    }
    // Only the last reader's leaving can let a writer in.
    if (last)
        m_changed.notify_all();
}

std::shared_ptr<RepoLock> RepoLocks::lock_for(std::string_view repo_path)
{
    auto key = normalize_key(repo_path);
    std::lock_guard guard(m_mutex);
    return m_locks[key].read_write;
}

std::shared_ptr<std::mutex> RepoLocks::worktree_lock_for(std::string_view repo_path)
{
    auto key = normalize_key(repo_path);
    std::lock_guard guard(m_mutex);
    return m_locks[key].worktrees;
}

}
