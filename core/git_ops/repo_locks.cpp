#include "git_ops/repo_locks.h"

#include <vector>

namespace vorn {

std::string RepoLocks::normalize_key(std::string_view repo_path)
{
    // "/" separates components; repeated and trailing separators and "." components do not make
    // a different repository. "\" is an ordinary character on this platform.
    std::string key;
    bool absolute = !repo_path.empty() && repo_path.front() == '/';
    size_t start = 0;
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

std::shared_ptr<std::shared_mutex> RepoLocks::lock_for(std::string_view repo_path)
{
    auto key = normalize_key(repo_path);
    std::lock_guard guard(m_mutex);
    auto& slot = m_locks[key];
    if (!slot)
        slot = std::make_shared<std::shared_mutex>();
    return slot;
}

}
