/*
 * Checks the path rules against real folders in a temporary directory, since canonicalising needs
 * paths that exist. The first test builds one set of guards and runs a table of candidates through
 * it, covering each reason and the unspared case. The second pins down what an active id does not
 * protect and how the legacy prefix is stripped.
 */
#include "worktree/orphan_rules.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

namespace fs = std::filesystem;

TEST(OrphanRules, WhichCandidatesAreSpared)
{
    test::TempDir root;
    auto worktrees = root.path() / "repo" / ".worktrees";
    auto listed = worktrees / "vorn" / "elephant";
    auto other = worktrees / "vorn" / "zebra";
    auto legacy_active = worktrees / "vorn-vorn-a1";
    auto legacy_listed = worktrees / "vorn-b2";
    auto legacy_orphan = worktrees / "vorn-c3";
    auto holds_cwd = worktrees / "vorn" / "moose";
    for (auto const& dir : {listed, other, legacy_active, legacy_listed, legacy_orphan, holds_cwd / "src"})
        fs::create_directories(dir);
    // The listed agent's path spelled through a symbolic link: equal only after canonicalisation.
    fs::create_directory_symlink(root.path() / "repo", root.path() / "link");
    auto listed_via_link = root.path() / "link" / ".worktrees" / "vorn" / "elephant";

    // The page sends a1 twice and the listed id is b2, so the merged list shows both that page
    // duplicates stay and that listed ids follow them. The working folder is a subfolder, so moose
    // is spared as its parent, not as an equal path.
    auto guards = make_orphan_guards({"b2"}, {listed_via_link}, {"a1", "a1"}, holds_cwd / "src");
    EXPECT_EQ(guards.active_ids, (std::vector<std::string> {"a1", "a1", "b2"}));

    struct Case {
        fs::path candidate;
        SpareReason reason;
    };
    for (auto const& [candidate, reason] : std::initializer_list<Case> {
             {listed_via_link, SpareReason::ListedAgent},
             {listed, SpareReason::ListedAgent},
             {other, SpareReason::None},
             {legacy_active, SpareReason::ActiveLegacyId},
             {legacy_listed, SpareReason::ActiveLegacyId},
             {legacy_orphan, SpareReason::None},
             {holds_cwd, SpareReason::ContainsWorkingFolder},
         })
        EXPECT_EQ(spare_reason(candidate, guards), reason) << candidate;
}

TEST(OrphanRules, ActiveIdsProtectOnlyLegacyFolders)
{
    test::TempDir root;
    auto current = root.path() / ".worktrees" / "vorn" / "a1";
    fs::create_directories(current);
    // Without protected paths or a working folder, only the id rule could spare this folder, and
    // it needs a name starting with "vorn-".
    auto guards = make_orphan_guards({}, {}, {"a1"}, std::nullopt);
    EXPECT_EQ(spare_reason(current, guards), SpareReason::None);
    EXPECT_EQ(legacy_folder_id("vorn-vorn-x"), "x");
    EXPECT_EQ(legacy_folder_id("vorn-"), "");
}

}
}
