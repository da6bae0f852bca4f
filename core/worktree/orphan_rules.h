#pragma once
// Which worktree folders the orphan clean-up must leave alone, decided from what the agent list
// and the page told it. Pure decisions over paths; the git checks come after these.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

struct OrphanGuards {
    // Worktree folders of the listed agents, as the adapters hold them.
    std::vector<std::filesystem::path> protected_paths;
    // The ids whose legacy folders (.worktrees/vorn-<id>) are spared: the page's active ids
    // followed by the listed ids it did not name.
    std::vector<std::string> active_ids;
    // The canonical form of the folder the program runs in, when it could be read.
    std::optional<std::filesystem::path> canonical_working_folder;
    // Branches of agents that are not listed but still saved: a worktree on one of them is spared
    // wherever it lies.
    std::vector<std::string> protected_branches;
};

enum class SpareReason {
    None,
    ListedAgent,          // the worktree of a listed agent, also when spelled differently
    ActiveLegacyId,       // a legacy folder vorn-<id> of an active id
    ContainsWorkingFolder // the program's own folder lies in it
};

// Builds the guards from the listed agents and the page's ids (duplicates kept as sent).
OrphanGuards make_orphan_guards(std::vector<std::string> const& listed_ids,
    std::vector<std::filesystem::path> const& listed_worktree_paths, std::vector<std::string> const& page_active_ids,
    std::optional<std::filesystem::path> const& working_folder);

// The first rule that spares candidate, or None when none does.
SpareReason spare_reason(std::filesystem::path const& candidate, OrphanGuards const& guards);

// The id a legacy folder name stands for: every leading "vorn-" removed (vorn-vorn-x gives x).
std::string legacy_folder_id(std::string name);

}
