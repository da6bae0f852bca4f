/*
 * Sets a folder's uncommitted work aside as a stash commit and later brings back that same commit,
 * found by its id. A caller creates the commit first, while the folder stays as it was, then
 * stores it, which lists it and clears the tracked files, and pops it once its own work is done.
 * The id is the only thing handed from step to step. A failed pop also collects the conflicted
 * files, so that its text can name them.
 */
#include "git_ops/auto_stash.h"

#include "base/ignore_error.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"

namespace vorn {

namespace {

// git says why a pop failed partly on standard output (the CONFLICT lines) and partly on standard
// error; the long status listing it prints on standard output is left out.
std::string pop_failure_reason(GitStatusOutput const& pop)
{
    std::string reason;
    auto add = [&](std::string_view line) {
        line = trim_white_space(line);
        if (line.empty())
            return;
        if (!reason.empty())
            reason += "; ";
        reason += line;
    };
    for (auto line : split_lines(pop.output))
        if (line.starts_with("CONFLICT") || line.starts_with("error:") || line.starts_with("fatal:"))
            add(line);
    for (auto line : split_lines(pop.error))
        add(line);
    return reason.empty() ? std::string("git stash pop failed without saying why") : reason;
}

}

Result<std::optional<std::string>> create_auto_stash(std::filesystem::path const& folder, std::string const& message)
{
    auto created = TRY(run_git_status(folder, {"stash", "create", message}));
    if (!created.success) {
        auto said = !created.error.empty() ? created.error : created.output;
        return AppError::message("Your uncommitted changes could not be put aside: "
            + (said.empty() ? std::string("git stash create failed without saying why") : said));
    }
    auto id = std::string(trim_white_space(created.output));
    // git exits successfully and prints no id when there is nothing to stash, so an empty answer
    // is not a failure.
    if (id.empty())
        return std::optional<std::string>();
    return std::optional<std::string>(std::move(id));
}

Result<void> store_auto_stash(std::filesystem::path const& folder, std::string const& stash_id)
{
    // Listing comes before the reset: the other way round, a failed store would leave the work
    // only in a commit that no ref holds. The subject is passed on because git would otherwise
    // list the entry under a stock message.
    auto subject = TRY(run_git(folder, {"show", "-s", "--format=%s", stash_id}));
    TRY(run_git(folder, {"stash", "store", "-m", subject, stash_id}));
    // What "git stash push" does once its entry is listed.
    TRY(run_git(folder, {"reset", "--hard", "-q", "--no-recurse-submodules"}));
    return {};
}

std::vector<std::string> unmerged_files(std::filesystem::path const& folder)
{
    std::vector<std::string> files;
    auto listing = run_git(folder, {"diff", "--name-only", "--diff-filter=U"});
    if (!listing)
        return files;
    for (auto line : split_lines(*listing))
        if (!line.empty())
            files.emplace_back(line);
    return files;
}

StashPop pop_auto_stash(std::filesystem::path const& folder, std::string const& stash_id)
{
    // Called after an attempt has failed, so the index read here shows the conflicts that the pop
    // left.
    auto kept = [&](std::string reason) {
        return StashPop {.kept = StashNotRestored {stash_id, std::move(reason), unmerged_files(folder)}};
    };
    auto listing = run_git(folder, {"stash", "list", "--format=%H"});
    if (!listing)
        return kept(listing.error().shown());
    auto lines = split_lines(*listing);
    // The list starts with the newest entry at 0, so a line's index is its stash number: an id
    // found on the third line pops stash@{2}.
    for (size_t index = 0; index < lines.size(); ++index) {
        if (trim_white_space(lines[index]) != stash_id)
            continue;
        auto pop = run_git_status(folder, {"stash", "pop", "--index", "stash@{" + std::to_string(index) + "}"});
        if (!pop)
            return kept(pop.error().shown());
        if (!pop->success)
            return kept(pop_failure_reason(*pop));
        // git's stash apply leaves its merge note behind even when it went through cleanly.
        ignore_error(run_git(folder, {"update-ref", "-d", "AUTO_MERGE"}), "a leftover note changes nothing git does next");
        return StashPop {.restored = true};
    }
    // Reached only when the listing worked and did not name the id.
    return StashPop {.gone = true};
}

std::string StashNotRestored::text() const
{
    std::string text = "Your uncommitted changes were put aside for the merge but could not be restored; they are "
                       "kept in the stash as "
        + stash_id + " (" + reason + ")";
    if (!files.empty()) {
        text += "; files left in conflict: ";
        for (size_t i = 0; i < files.size(); ++i)
            text += (i ? ", " : "") + files[i];
    }
    return text;
}

}
