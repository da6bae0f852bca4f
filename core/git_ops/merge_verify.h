#pragma once
// Whether a merge of an agent's branch really happened: its work is in the workspace's history, by
// what git holds, not by the mere fact that the workspace moved on.

#include <filesystem>
#include <string>

namespace vorn {

// A merge stopped on conflicts in the workspace at pre_merge_commit, and the workspace has moved
// on since. The commit that ended it is the first on HEAD's first-parent line after
// pre_merge_commit. It holds the branch's work when it is a merge commit with a later parent in
// the branch's history; or, ending a squash, when it changes some file the branch changed and
// carries the branch's version of every file that only the branch changed (the files git merged
// without conflict). A commit of the user's after the merge was given up holds neither.
bool merge_holds_branch(std::filesystem::path const& workspace, std::string const& pre_merge_commit, std::string const& branch);

// Whether deleting the branch after its merge loses nothing: the merged commit is in the history
// of some branch other than this one, and the branch's tip is the tip that was merged (the merged
// commit's later parent, or for a squash a tip whose changes merged into the squash commit change
// nothing), with no commit made since.
bool branch_tip_was_merged(std::filesystem::path const& workspace, std::string const& merged_commit, std::string const& branch);

}
