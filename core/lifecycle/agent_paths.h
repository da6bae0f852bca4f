#pragma once
// Checks on what the page (or a saved session) tells us about an agent before any of it becomes a
// folder name, a branch name or a path we delete. An agent id ends up in "vorn/<id>" and in
// "<temp>/vorn-free-<id>", so it must not be able to climb out of either.

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

inline constexpr size_t max_agent_id_length = 64;

// Ok for 1 to 64 characters of [A-Za-z0-9-]; otherwise a plain text naming the rule.
Result<void> validate_agent_id(std::string_view agent_id);

// <temp>/vorn-free-<agent id>: the scratch folder of an agent without a workspace.
std::filesystem::path free_agent_folder(std::string_view agent_id);

// Whether path lies strictly below <workspace>/.worktrees, both as written (no ".." may climb
// out) and, for the part of it that exists, after following symbolic links.
bool is_inside_worktrees_folder(std::filesystem::path const& path, std::filesystem::path const& workspace);

// Whether path is exactly the free-agent folder of agent_id (as written, after normalising "."
// and separators).
bool is_free_agent_folder(std::filesystem::path const& path, std::string_view agent_id);

// A resumed agent's saved worktree folder is accepted only below <workspace>/.worktrees or as its
// own free-agent folder; anything else could point the agent, and later its removal, at a folder
// that is not ours. InvalidPath with the reason otherwise.
Result<void> validate_resumed_worktree_path(std::filesystem::path const& worktree_path,
    std::optional<std::filesystem::path> const& workspace, std::string_view agent_id);

}
