#pragma once
// The session store. Built first at start-up; it owns (and creates) the per-user data folder.
// Saving and loading the session file come with the session commands.

#include "base/result.h"

#include <filesystem>

namespace vorn {

class SessionManager {
public:
    // Resolves and creates the data folder. StaleSession "Could not determine app data directory"
    // or "Failed to create data dir: {}".
    static Result<SessionManager> create();

    std::filesystem::path const& data_dir() const { return m_data_dir; }

private:
    explicit SessionManager(std::filesystem::path data_dir) : m_data_dir(std::move(data_dir)) {}
    std::filesystem::path m_data_dir;
};

}
