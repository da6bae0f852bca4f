/*
 * Gathers the listed agents, the page's ids and the program's folder into guards, then holds a
 * candidate folder against them. The tests run in a fixed order and the first hit gives the
 * reason: protected path as spelled, protected path canonicalised, legacy id, working folder. The
 * disk is read only to canonicalise paths. protected_branches is neither filled nor consulted
 * here.
 */
#include "worktree/orphan_rules.h"

#include <algorithm>
#include <system_error>

namespace vorn {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> canonical_or_none(fs::path const& path)
{
    std::error_code error;
    auto result = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    return result;
}

// True when path equals base or lies below it, component by component.
bool inside_or_equal(fs::path const& path, fs::path const& base)
{
    // Comparing whole components keeps /w/vorn-a10 from counting as inside /w/vorn-a1, which a
    // string prefix test would accept.
    auto path_it = path.begin();
    for (auto base_it = base.begin(); base_it != base.end(); ++base_it, ++path_it) {
        if (base_it->empty() && std::next(base_it) == base.end())
            break; // a trailing separator adds an empty last component
        if (path_it == path.end() || *path_it != *base_it)
            return false;
    }
    return true;
}

}

std::string legacy_folder_id(std::string name)
{
    while (name.starts_with("vorn-"))
        name.erase(0, 5);
    return name;
}

OrphanGuards make_orphan_guards(std::vector<std::string> const& listed_ids,
    std::vector<fs::path> const& listed_worktree_paths, std::vector<std::string> const& page_active_ids,
    std::optional<fs::path> const& working_folder)
{
    OrphanGuards guards;
    guards.protected_paths = listed_worktree_paths;
    guards.active_ids = page_active_ids;
    for (auto const& id : listed_ids) {
        // Searches the growing list, so an id repeated in listed_ids is added once.
        if (std::find(guards.active_ids.begin(), guards.active_ids.end(), id) == guards.active_ids.end())
            guards.active_ids.push_back(id);
    }
    // A folder that cannot be canonicalised leaves this unset, and spare_reason then skips its
    // last rule.
    if (working_folder)
        guards.canonical_working_folder = canonical_or_none(*working_folder);
    return guards;
}

SpareReason spare_reason(fs::path const& candidate, OrphanGuards const& guards)
{
    // The spelling is compared first because fs::canonical fails for a folder that is gone; such a
    // path can match only here.
    for (auto const& path : guards.protected_paths) {
        if (candidate == path)
            return SpareReason::ListedAgent;
    }
    auto canonical_candidate = canonical_or_none(candidate);
    if (canonical_candidate) {
        for (auto const& path : guards.protected_paths) {
            auto canonical_path = canonical_or_none(path);
            if (canonical_path && *canonical_path == *canonical_candidate)
                return SpareReason::ListedAgent;
        }
    }
    auto name = candidate.filename().string();
    if (name.starts_with("vorn-")) {
        auto id = legacy_folder_id(name);
        if (std::find(guards.active_ids.begin(), guards.active_ids.end(), id) != guards.active_ids.end())
            return SpareReason::ActiveLegacyId;
    }
    // The program's folder must lie in the candidate, not the reverse: running in moose/src spares
    // moose.
    if (guards.canonical_working_folder && canonical_candidate
        && inside_or_equal(*guards.canonical_working_folder, *canonical_candidate))
        return SpareReason::ContainsWorkingFolder;
    return SpareReason::None;
}

}
