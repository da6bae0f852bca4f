#pragma once
// One read-write lock per repository, created on first use and never removed. Queries take it for
// reading, commands that change the repository for writing.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorn {

class RepoLocks {
public:
    // The lock of the repository at path; the same lock for every spelling of the same path.
    std::shared_ptr<std::shared_mutex> lock_for(std::string_view repo_path);

    // The key under which a path's lock is kept.
    static std::string normalize_key(std::string_view repo_path);

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<std::shared_mutex>> m_locks;
};

}
