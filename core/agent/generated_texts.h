#pragma once
// Short texts written by an agent program about a set of changes: a commit message, a squash-merge
// message, a pull-request title and body. generate_with_agent collects the change statistics and
// the diff with git, builds a prompt, runs claude (or codex) once with "-p" and the prompt, and
// reports the trimmed reply, or the failure, as one "agent-event". Commands answer at once and
// hand the request to the worker pool.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

class Host;

using PromptBuilder = std::string (*)(std::string_view stats, std::string_view diff);

// Each fills its fixed instructions with the statistics and the first 4,000 characters of the
// diff; the diff always ends the prompt.
std::string build_commit_message_prompt(std::string_view stats, std::string_view diff);
std::string build_squash_merge_prompt(std::string_view stats, std::string_view diff);
std::string build_pr_description_prompt(std::string_view stats, std::string_view diff);

struct GenerationRequest {
    std::string agent_id;                          // put into the event
    std::filesystem::path folder;                  // where git runs
    std::string agent_type_name;                   // exactly "Codex" runs codex; anything else runs claude
    std::vector<std::string> diff_arguments;       // the sub-command first; -p or --stat follows it
    std::optional<std::vector<std::string>> files; // limit the diff; an empty list still adds "--"
    PromptBuilder build_prompt = nullptr;
    std::string success_kind;
    std::string failure_kind;
    std::string label; // names the request in log records
    std::chrono::milliseconds time_limit {30000};
    // The diff of a commit about to be made: files git does not track yet count as new files, as
    // the commit (which adds everything first) will hold them. The user's index is left alone.
    bool with_untracked = false;
};

// Runs the request to its end on the calling thread (a worker) and emits exactly one
// "agent-event": {"type": success kind, "message": reply} or {"type": failure kind}. A program
// that passes the time limit is killed with its process group and reaped.
void generate_with_agent(Host& host, GenerationRequest const& request);

// The requests of the four generation commands.
GenerationRequest commit_message_request(std::string agent_id, std::filesystem::path worktree,
    std::string agent_type_name, std::optional<std::vector<std::string>> files);
GenerationRequest merge_message_request(std::string agent_id, std::filesystem::path worktree,
    std::string agent_type_name, std::optional<std::string> const& source_branch);
GenerationRequest pr_description_request(std::string agent_id, std::filesystem::path worktree,
    std::string agent_type_name, std::optional<std::string> const& source_branch);
GenerationRequest workspace_pr_description_request(std::filesystem::path const& workspace,
    std::string const& target_branch, std::string agent_type_name);
// "workspace-" and the path with every backslash, slash and colon made "-".
std::string workspace_generation_id(std::filesystem::path const& workspace);

// True when the program can be started ("--version", output unread; a failing exit still counts).
bool is_agent_cli_available(std::string const& program);
// "ClaudeCode" when claude can be started, else "Codex" when codex can, else nullopt.
std::optional<std::string> workspace_agent_type_name();

}
