#pragma once
// Which scripts a folder offers: the scripts of its package.json, else the cargo commands of a
// Cargo.toml, else "make" for a Makefile. Only reads files; never fails.

#include "base/json.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct ProjectScript {
    std::string name;
    std::string command; // handed unchanged to run_command

    bool operator==(ProjectScript const&) const = default;
};

struct ProjectInfo {
    std::vector<ProjectScript> scripts; // the first one is preselected
    std::string project_type;           // "node", "rust", "make" or "unknown"
};

Json to_json(ProjectInfo const& info);

// Marker files are read only when they are regular files of at most this size.
constexpr size_t max_project_file_bytes = 1 << 20;

ProjectInfo detect_project_scripts(std::filesystem::path const& folder);

// dev 0, start 1, serve 2, build 3, test 4, anything else 10 (exact, case-sensitive).
uint8_t script_priority(std::string_view name);

// A word the shell reads back as exactly this text: unchanged when it holds only characters no
// shell treats specially, else in single quotes. A script name comes from a cloned repository and
// must not be able to add commands to "npm run <name>".
std::string shell_word(std::string_view text);

}
