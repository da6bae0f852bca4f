#pragma once
// Checks on what the page (or a saved session) tells us about an agent before any of it becomes a
// folder name, a branch name or a path we delete. An agent id ends up in "vorn/<id>" and in
// "<free agents folder>/vorn-free-<id>", so it must not be able to climb out of either.

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

inline constexpr size_t max_agent_id_length = 64;

// Ok for 1 to 64 characters of [A-Za-z0-9-]; otherwise a plain text naming the rule.
Result<void> validate_agent_id(std::string_view agent_id);

// The per-user folder that holds the scratch folders of agents without a workspace:
// $XDG_RUNTIME_DIR/vorn when the runtime folder is set, absolute and private to the user, else
// <data folder>/free-agents. Nothing is made here.
std::filesystem::path free_agents_folder();
inline constexpr std::string_view free_agents_folder_name = "free-agents";

// <free agents folder>/vorn-free-<agent id>: the scratch folder of an agent without a workspace.
std::filesystem::path free_agent_folder(std::string_view agent_id);
// <temp>/vorn-free-<agent id>, where earlier versions made it; saved sessions may still name it.
std::filesystem::path legacy_free_agent_folder(std::string_view agent_id);

// Whether path is a folder (not a link) that the user owns and nobody else may write to.
bool is_private_folder(std::filesystem::path const& path);
// Makes the folder with mode 0700 when it is missing. InvalidPath "{path} is not a private folder
// of this user" when what stands there is no such folder (someone else's, writable by others, a
// link or a file): it is never used then.
Result<void> make_private_folder(std::filesystem::path const& path);

// Whether path lies strictly below <workspace>/.worktrees, both as written (no ".." may climb
// out) and, for the part of it that exists, after following symbolic links.
bool is_inside_worktrees_folder(std::filesystem::path const& path, std::filesystem::path const& workspace);

// Whether path is exactly the free-agent folder of agent_id, or its legacy one (as written, after
// normalising "." and separators).
bool is_free_agent_folder(std::filesystem::path const& path, std::string_view agent_id);

// A resumed agent's saved worktree folder is accepted only below <workspace>/.worktrees or as its
// own free-agent folder; anything else could point the agent, and later its removal, at a folder
// that is not ours. InvalidPath with the reason otherwise.
Result<void> validate_resumed_worktree_path(std::filesystem::path const& worktree_path,
    std::optional<std::filesystem::path> const& workspace, std::string_view agent_id);

}
