/*
 * Decides from git's own records whether a branch's work is in the history. Both public functions
 * settle on one commit that should hold the work and then split on its parents: with two or more
 * it is a merge and the parent ids decide, otherwise it is treated as a squash and file contents
 * decide. The helpers turn git's output into ids and file lists, and report a failed command as an
 * empty or negative result.
 */
#include "git_ops/merge_verify.h"

#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace vorn {

namespace {

namespace fs = std::filesystem;

// The ^{commit} suffix peels an annotated tag to its commit and refuses a tree or blob;
// --end-of-options keeps a name starting with "-" from being read as an option.
std::optional<std::string> commit_of(fs::path const& workspace, std::string const& name)
{
    auto id = run_git_status(workspace, {"rev-parse", "--verify", "--quiet", "--end-of-options", name + "^{commit}"});
    if (!id || !id->success)
        return std::nullopt;
    auto text = std::string(trim_white_space(id->output));
    return text.empty() ? std::nullopt : std::optional(text);
}

// git counts a commit as its own ancestor, so equal ids give true. A git error reads the same as a
// plain no.
bool is_ancestor(fs::path const& workspace, std::string const& ancestor, std::string const& of)
{
    auto answer = run_git_status(workspace, {"merge-base", "--is-ancestor", ancestor, of});
    return answer && answer->success;
}

std::vector<std::string> lines_of(Result<std::string> const& output)
{
    std::vector<std::string> lines;
    if (output)
        for (auto line : split_lines(*output))
            if (!trim_white_space(line).empty())
                lines.emplace_back(trim_white_space(line));
    return lines;
}

// The parents of a commit, in order.
std::vector<std::string> parents_of(fs::path const& workspace, std::string const& commit)
{
    auto listed = lines_of(run_git(workspace, {"rev-list", "--no-walk", "--parents", commit}));
    std::vector<std::string> parents;
    if (listed.empty())
        return parents;
    std::string_view rest = listed.front();
    // For "C P1 P2" the first pass cuts to "P1 P2" and stores P1, the second cuts to "P2" and
    // stores it. A root commit prints only "C", so the list stays empty.
    for (auto space = rest.find(' '); space != std::string_view::npos; space = rest.find(' ')) {
        rest = rest.substr(space + 1);
        parents.emplace_back(rest.substr(0, rest.find(' ')));
    }
    return parents;
}

std::vector<std::string> changed_files(fs::path const& workspace, std::string const& from, std::string const& to)
{
    std::vector<std::string> files;
    // With -z names come unquoted and end in NUL; --no-renames lists both the old and the new path
    // of a moved file.
    auto listing = run_git(workspace, {"diff", "--no-renames", "--name-only", "-z", from, to});
    if (!listing)
        return files;
    std::string_view rest = *listing;
    while (!rest.empty()) {
        auto end = rest.find('\0');
        if (end != 0)
            files.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        rest = rest.substr(end + 1);
    }
    return files;
}

// A squash commit (single parent pre) holds the branch's work.
bool squash_holds_branch(fs::path const& workspace, std::string const& pre, std::string const& commit, std::string const& tip)
{
    auto base = run_git(workspace, {"merge-base", pre, tip});
    if (!base)
        return false;
    auto branch_files = changed_files(workspace, *base, tip);
    if (branch_files.empty())
        return false;
    auto committed = changed_files(workspace, pre, commit);
    std::set<std::string> committed_set(committed.begin(), committed.end());
    if (std::none_of(branch_files.begin(), branch_files.end(), [&](auto const& file) { return committed_set.contains(file); }))
        return false;
    // Files changed on both sides may hold a mixture, so they are left out. If the branch changed
    // a and b and the target changed b, only a must match the tip.
    auto target_files = changed_files(workspace, *base, pre);
    std::set<std::string> target_set(target_files.begin(), target_files.end());
    GitArguments compare {"diff", "--quiet", "--no-renames", commit, tip, "--"};
    bool any = false;
    for (auto const& file : branch_files)
        if (!target_set.contains(file)) {
            compare.push_back(file);
            any = true;
        }
    // Without a path the diff would cover the whole tree, so the overlap found above has to be
    // enough here.
    if (!any)
        return true;
    auto same = run_git_status(workspace, std::move(compare));
    return same && same->success;
}

}

bool merge_holds_branch(std::filesystem::path const& workspace, std::string const& pre_merge_commit, std::string const& branch)
{
    if (pre_merge_commit.empty())
        return false;
    auto tip = commit_of(workspace, branch);
    if (!tip)
        return false;
    // Oldest first: for P-A-B with P as the start this lists A, B, and A is the candidate.
    auto line = lines_of(run_git(workspace, {"rev-list", "--first-parent", "--reverse", pre_merge_commit + "..HEAD"}));
    if (line.empty())
        return false;
    auto const& ending = line.front();
    auto parents = parents_of(workspace, ending);
    // Compared as text, so pre_merge_commit must be a full commit id.
    if (parents.empty() || parents.front() != pre_merge_commit)
        return false;
    // The branch may have gained commits since the merge, so an ancestor of its tip is enough.
    if (parents.size() > 1)
        return std::any_of(parents.begin() + 1, parents.end(), [&](auto const& parent) { return is_ancestor(workspace, parent, *tip); });
    return squash_holds_branch(workspace, pre_merge_commit, ending, *tip);
}

bool branch_tip_was_merged(std::filesystem::path const& workspace, std::string const& merged_commit, std::string const& branch)
{
    auto merged = commit_of(workspace, merged_commit);
    auto tip = commit_of(workspace, "refs/heads/" + branch);
    if (!merged || !tip)
        return false;
    // The merged commit is still in some other branch's history (not taken back by an undo).
    auto holders = lines_of(run_git(workspace, {"for-each-ref", "--format=%(refname)", "--contains", *merged, "refs/heads/"}));
    // The branch's own ref does not count, since deleting it would take that hold on the commit
    // away.
    if (std::none_of(holders.begin(), holders.end(), [&](auto const& name) { return name != "refs/heads/" + branch; }))
        return false;
    auto parents = parents_of(workspace, *merged);
    // Here the tip must be the merged parent itself; one later commit on the branch gives false.
    if (parents.size() > 1)
        return std::find(parents.begin() + 1, parents.end(), *tip) != parents.end();
    // A squash: merging the tip into the squash commit changes nothing.
    auto merged_tree = run_git_status(workspace, {"merge-tree", "--write-tree", *merged, *tip});
    auto squash_tree = run_git(workspace, {"rev-parse", "--verify", "--quiet", *merged + "^{tree}"});
    if (!merged_tree || !merged_tree->success || !squash_tree)
        return false;
    // merge-tree prints the resulting tree's id on its first line; conflicts make it exit with a
    // failure, which was answered above.
    auto lines = split_lines(merged_tree->output);
    return !lines.empty() && trim_white_space(lines.front()) == *squash_tree;
}

}
