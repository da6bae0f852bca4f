#pragma once
// git's listing of changed files, read in one run with "-z --raw --numstat -M": every file once,
// under its path as it is on disk (a rename under its new path, never git's "a => b" notation),
// with git's own kind of change and the line counts of the numeric statistics.

#include "git_ops/file_change.h"
#include "git_ops/git_runner.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorn {

struct DiffListing {
    std::vector<FileChange> changes;                           // in git's order, committed false
    std::unordered_map<std::string, std::string> renamed_from; // new path -> old path
};

// git's subcommand for a comparison of revisions as "git diff" reads them. One revision alone is
// compared with the working tree: "diff-index", which never writes the index, where "git diff"
// would refresh it and hold its lock meanwhile (a "git add" of the user's at that moment would
// fail on index.lock). Two revisions, a range or "--cached" compare no working files: "diff".
std::string diff_subcommand(GitArguments const& revisions);

// The options that make git print the listing parse_diff_listing reads.
GitArguments diff_listing_options();

// The run that prints that listing for revisions: diff_subcommand, the options, the revisions.
GitArguments listing_arguments(GitArguments const& revisions);

// The listing of "git diff <options>"-like output. Counts that git does not give (binary files)
// are 0; a path that the raw part does not name is Modified.
DiffListing parse_diff_listing(std::string_view output);

// The kind a status letter of git's raw or name-status output names: A, M, D, R; anything else
// (copies, type changes, unmerged entries) is Unknown.
FileChangeStatus status_from_letter(std::string_view field);

// git's diff of one path over revisions ({"HEAD"}, {"main...HEAD"}, {"a", "b"}). When the path
// came from a rename in that range, its old path is given to git too, so the rename is shown
// instead of a whole new file. Start failures are start_git's own.
Result<ProcessOutput> path_diff(std::filesystem::path const& folder, GitArguments const& revisions,
    std::string const& file_path);

}
