/*
 * Has a command-line agent write commit, merge and pull request texts from a git diff.
 * generate_with_agent collects stats and patch as the request says, adds new files if asked, runs
 * claude or codex once with the prompt, and reports the trimmed reply or a failure as an event.
 * The request functions only fill in the record that steers this run, so the kinds of text differ
 * in their git arguments, prompt, event names and limits, not in the steps.
 */
#include "agent/generated_texts.h"

#include "agent/text_cleanup.h"
#include "base/host.h"
#include "base/log.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"
#include "platform/process.h"
#include "terminal/pty_event.h"

namespace vorn {

namespace {

constexpr std::string_view log_target = "vorn_lib::commands";
constexpr size_t diff_characters = 4000;

// Only the diff is cut, at 4000 code points and so never inside one. The stats go in whole and
// come first, so files whose patch is cut off are still named.
std::string fill(std::string_view rules, std::string_view stats, std::string_view diff)
{
    std::string prompt(rules);
    prompt += "\n\nDiff stats:\n";
    prompt += stats;
    prompt += "\n\nDiff:\n";
    prompt += first_code_points(diff, diff_characters);
    return prompt;
}

// The git arguments with the paths that limit them.
std::vector<std::string> with_files(std::vector<std::string> arguments, std::optional<std::vector<std::string>> const& files)
{
    // The "--" keeps a path that begins with "-" or equals a branch name from being read as
    // anything else. An empty list adds the bare "--", which limits nothing, the same as no list.
    if (files) {
        arguments.push_back("--");
        arguments.insert(arguments.end(), files->begin(), files->end());
    }
    return arguments;
}

std::optional<std::string> git_output(std::filesystem::path const& folder, std::vector<std::string> arguments)
{
    auto output = start_git(folder, std::move(arguments));
    if (!output || output->exit_code != 0)
        return std::nullopt;
    return std::move(output->stdout_text);
}

// How many new files the generation reads for their text; the prompt keeps only the first
// characters of the diff anyway, so more would be read for nothing.
constexpr size_t untracked_files_read = 20;
// A new file larger than this is named among the stats, not read.
constexpr std::uintmax_t untracked_file_bytes = 256 * 1024;

struct UntrackedText {
    std::string stats;
    std::string diff;
};

// The files git does not track and does not ignore (or those of them among files), as git shows
// new files: one stat line each, and the diff of each against nothing. Only regular files are read
// (never a FIFO, device or link target), and only up to the bounds above.
UntrackedText untracked_text(std::filesystem::path const& folder, std::optional<std::vector<std::string>> const& files)
{
    UntrackedText text;
    // With -z each name ends in a zero byte and is not quoted, so quotes and newlines in names
    // come through unchanged. The names are relative to folder, where the diff below runs as well.
    auto listing = git_output(folder, with_files({"ls-files", "--others", "--exclude-standard", "-z"}, files));
    if (!listing)
        return text;
    size_t read = 0;
    size_t start = 0;
    while (start < listing->size()) {
        size_t end = listing->find('\0', start);
        if (end == std::string::npos)
            end = listing->size();
        // For the six bytes "a", zero, "b c", zero the first round takes [0, 1) and moves start to
        // 2; the second takes [2, 5) and moves it to 6, which ends the loop.
        std::string path = listing->substr(start, end - start);
        start = end + 1;
        if (path.empty())
            continue;
        std::error_code error;
        auto status = std::filesystem::symlink_status(folder / path, error);
        // The order of the tests counts: the type is known before the size is asked, and the last
        // !error looks at what file_size stored. symlink_status does not follow a link, so a link
        // is never a regular file here.
        bool readable = !error && std::filesystem::is_regular_file(status) && read < untracked_files_read
            && std::filesystem::file_size(folder / path, error) <= untracked_file_bytes && !error;
        if (!readable) {
            text.stats += " " + path + " | new file\n";
            continue;
        }
        ++read;
        // "diff --no-index" exits 1 when the files differ, which a new file always does.
        auto diff = start_git(folder, {"diff", "--no-index", "--", "/dev/null", path});
        if (!diff || diff->exit_code > 1)
            continue;
        // The header line "+++ b/a.txt" is passed over: followed by "+one" and "+two" it gives "
        // a.txt | 2 +".
        size_t added = 0;
        for (auto line : split_lines(diff->stdout_text))
            if (line.starts_with('+') && !line.starts_with("+++ "))
                ++added;
        text.stats += " " + path + " | " + std::to_string(added) + " +\n";
        text.diff += diff->stdout_text;
    }
    return text;
}

std::string describe_status(ProcessOutput const& output)
{
    if (output.signal != 0)
        return "signal: " + std::to_string(output.signal);
    return "exit status: " + std::to_string(output.exit_code);
}

std::string first_line(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

}

// The prompt insists on the bare message because the reply is passed on as it comes, with only the
// white space at its ends removed.
std::string build_commit_message_prompt(std::string_view stats, std::string_view diff)
{
    return fill("Generate a concise git commit message for these changes.\n"
                "Rules:\n"
                "- First line: imperative mood summary, max 72 characters\n"
                "- Then a blank line\n"
                "- Then 1-3 bullet points describing key changes (use - prefix)\n"
                "- No quotes, backticks, or markdown formatting around the message\n"
                "- No lead-in like \"Here's a commit message\" \u2014 output ONLY the message",
        stats, diff);
}

std::string build_squash_merge_prompt(std::string_view stats, std::string_view diff)
{
    return fill("Generate a concise squash merge commit message summarizing ALL changes in this branch.\n"
                "Rules:\n"
                "- First line: imperative mood summary, max 72 characters\n"
                "- Then a blank line\n"
                "- Then 2-5 bullet points describing the key changes (use - prefix)\n"
                "- No quotes, backticks, or markdown formatting around the message\n"
                "- No lead-in like \"Here's a message\" \u2014 output ONLY the message",
        stats, diff);
}

// Title and body come back as one text; the blank line asked for here is what separates them.
std::string build_pr_description_prompt(std::string_view stats, std::string_view diff)
{
    return fill("Generate a pull request title and description for these changes.\n"
                "Rules:\n"
                "- First line: PR title, max 72 characters, imperative mood\n"
                "- Then a blank line\n"
                "- Then a markdown body: brief summary paragraph followed by a bulleted list of key changes\n"
                "- No quotes, backticks, or markdown formatting around the title\n"
                "- No lead-in like \"Here's a PR\" \u2014 output ONLY the title and body",
        stats, diff);
}

// Each way out reports one outcome, failure_kind or success_kind, so whoever waits for the answer
// gets one. The call blocks while git and the agent run; time_limit is handed only to the agent's
// run.
void generate_with_agent(Host& host, GenerationRequest const& request)
{
    auto const& arguments = request.diff_arguments;
    auto fail = [&] { emit_agent_event(host, request.agent_id, request.failure_kind); };
    if (arguments.empty() || !request.build_prompt) {
        fail();
        return;
    }

    // The option goes straight after the git command: "diff", "main...HEAD" becomes "diff --stat
    // main...HEAD", with the files after that. Missing stats are tolerated, a missing patch is
    // not.
    std::vector<std::string> stat_arguments {arguments.front(), "--stat"};
    stat_arguments.insert(stat_arguments.end(), arguments.begin() + 1, arguments.end());
    std::string stats = git_output(request.folder, with_files(std::move(stat_arguments), request.files)).value_or("");

    std::vector<std::string> patch_arguments {arguments.front(), "-p"};
    patch_arguments.insert(patch_arguments.end(), arguments.begin() + 1, arguments.end());
    auto diff = git_output(request.folder, with_files(std::move(patch_arguments), request.files));
    if (!diff) {
        log_warn(log_target, "Failed to get diff for " + request.label + " generation");
        fail();
        return;
    }
    // The git diff leaves out files that are not tracked. Their text goes last, so it is the first
    // to fall to the cut in the prompt.
    if (request.with_untracked) {
        auto untracked = untracked_text(request.folder, request.files);
        stats += untracked.stats;
        *diff += untracked.diff;
    }
    // Both must be blank: a single new file of 300 KiB is not read and adds no diff, yet its stat
    // line is enough to go on with.
    if (trim_unicode(*diff).empty() && trim_unicode(stats).empty()) {
        log_debug(log_target, "No diff for " + request.label + " generation (agent " + request.agent_id + ")");
        fail();
        return;
    }

    // Any name other than "Codex" runs claude.
    std::string program = request.agent_type_name == "Codex" ? "codex" : "claude";
    // In the folder the text is about: the program may look at the files there, and must never
    // look at (or touch) whatever folder Vorn itself was started in.
    auto output = run_process(ProcessSpec {
        program, {"-p", request.build_prompt(stats, *diff)}, request.folder, {}, std::nullopt, request.time_limit});
    if (!output) {
        log_warn(log_target, request.label + " generation spawn failed for agent " + request.agent_id + ": " + output.error().detail);
        fail();
        return;
    }
    if (output->timed_out) {
        log_warn(log_target, request.label + " generation timed out for agent " + request.agent_id);
        fail();
        return;
    }
    if (output->exit_code != 0) {
        log_warn(log_target,
            request.label + " generation failed for agent " + request.agent_id + " (exit " + describe_status(*output) + ")");
        fail();
        return;
    }
    std::string reply(trim_unicode(output->stdout_text));
    if (reply.empty()) {
        fail();
        return;
    }
    log_info(log_target, request.label + " generated for agent " + request.agent_id + ": " + first_line(reply));
    host.emit("agent-event",
        Json {{"agent_id", request.agent_id}, {"event", Json {{"type", request.success_kind}, {"message", reply}}}});
}

// diff-index HEAD compares the tracked files with the last commit whether staged or not, so
// nothing has to be staged first; the final true adds the new files.
GenerationRequest commit_message_request(std::string agent_id, std::filesystem::path worktree, std::string agent_type_name,
    std::optional<std::vector<std::string>> files)
{
    return {std::move(agent_id), std::move(worktree), std::move(agent_type_name), {"diff-index", "HEAD"}, std::move(files),
        build_commit_message_prompt, "CommitMessageGenerated", "CommitMessageFailed", "commit message",
        std::chrono::milliseconds(30000), true};
}

// Three dots compare HEAD with the point where it left the source branch, so later commits on that
// branch do not show up as changes. Uncommitted work is not included. Without a recorded source
// branch, main is assumed.
GenerationRequest merge_message_request(std::string agent_id, std::filesystem::path worktree, std::string agent_type_name,
    std::optional<std::string> const& source_branch)
{
    return {std::move(agent_id), std::move(worktree), std::move(agent_type_name),
        {"diff", source_branch.value_or("main") + "...HEAD"}, std::nullopt, build_squash_merge_prompt,
        "MergeMessageGenerated", "MergeMessageFailed", "merge message"};
}

GenerationRequest pr_description_request(std::string agent_id, std::filesystem::path worktree, std::string agent_type_name,
    std::optional<std::string> const& source_branch)
{
    return {std::move(agent_id), std::move(worktree), std::move(agent_type_name),
        {"diff", source_branch.value_or("main") + "...HEAD"}, std::nullopt, build_pr_description_prompt,
        "PrDescriptionGenerated", "PrDescriptionFailed", "PR description"};
}

// No agent stands behind this request, so its events carry an id made from the workspace path. The
// target branch has no fallback.
GenerationRequest workspace_pr_description_request(std::filesystem::path const& workspace, std::string const& target_branch,
    std::string agent_type_name)
{
    return {workspace_generation_id(workspace), workspace, std::move(agent_type_name), {"diff", target_branch + "...HEAD"},
        std::nullopt, build_pr_description_prompt, "WorkspacePrDescriptionGenerated", "WorkspacePrDescriptionFailed",
        "workspace PR description"};
}

// "/home/u/repo" gives "workspace--home-u-repo": the leading slash is replaced as well.
std::string workspace_generation_id(std::filesystem::path const& workspace)
{
    std::string path = workspace.string();
    for (char& c : path)
        if (c == '\\' || c == '/' || c == ':')
            c = '-';
    return "workspace-" + path;
}

bool is_agent_cli_available(std::string const& program)
{
    // Only whether it starts matters: the version is never read, so it is stopped at once.
    auto output = run_process(ProcessSpec {program, {"--version"}, {}, {}, std::nullopt, std::chrono::milliseconds(0)});
    // A value means that the program was started; being stopped at the zero limit or exiting with
    // an error still counts as available.
    return output.has_value();
}

// claude wins when both can be started. The results are the type names that generate_with_agent
// compares with, not the program names.
std::optional<std::string> workspace_agent_type_name()
{
    if (is_agent_cli_available("claude"))
        return "ClaudeCode";
    if (is_agent_cli_available("codex"))
        return "Codex";
    return std::nullopt;
}

}
