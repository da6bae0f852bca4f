#pragma once
// The records through which the page, the events and the saved session see an agent. AgentInfo is
// a snapshot built fresh each time it is needed; it holds no reference to the agent.

#include "agent/timestamp.h"
#include "base/json.h"
#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

enum class AgentType { ClaudeCode,
    Codex };

// Declaration order is part of the format: it is the order the page and the session file know.
enum class GitStatus { None,
    Committed,
    Merging,
    Merged,
    Conflicted,
    PrCreated };

struct AgentState {
    enum class Kind { Init,
        Idle,
        Error };
    Kind kind = Kind::Init;
    std::string message; // only for Error

    static AgentState init() { return {Kind::Init, {}}; }
    static AgentState idle() { return {Kind::Idle, {}}; }
    static AgentState error(std::string message) { return {Kind::Error, std::move(message)}; }
    bool operator==(AgentState const&) const = default;
};

struct AgentInfo {
    std::string id;
    std::string name;
    AgentState state;
    AgentType agent_type = AgentType::ClaudeCode;
    std::optional<std::filesystem::path> workspace_path;
    std::optional<std::filesystem::path> worktree_path;
    Timestamp started_at {};
    uint64_t files_changed = 0;
    std::optional<std::string> source_branch;
    std::optional<std::string> worktree_branch;
    GitStatus git_status = GitStatus::None;
    std::optional<std::string> commit_hash;
    std::optional<std::string> pr_url;
    std::optional<std::string> pre_merge_hash;
    std::optional<uint64_t> merge_timestamp;
    // Kept with the session for the undo of the last merge, never sent to the page: the commit the
    // merge produced, and the user's uncommitted changes the merge put back (as "git stash create"
    // records them).
    std::optional<std::string> merged_commit;
    std::optional<std::string> restored_edits;

    bool operator==(AgentInfo const&) const = default;
};

std::string_view agent_type_name(AgentType type);   // "ClaudeCode", "Codex"
std::string_view git_status_name(GitStatus status); // "None", ... "PrCreated"

// Exact, case-sensitive: "claude", "ClaudeCode", "claude_code" and "codex", "Codex". Callers
// reject anything else with "Unknown agent type: {}".
std::optional<AgentType> parse_agent_type(std::string_view text);

// The record as JSON with its fifteen keys in the record's order and null for absent members.
// Fails only when a path is not valid UTF-8: "path contains invalid UTF-8 characters".
Result<OrderedJson> agent_info_to_ordered_json(AgentInfo const& info);
// The same members for event payloads and command answers. Json keeps its keys sorted, so the key
// order of this form is not the record's; the page reads members by name.
Result<Json> agent_info_to_json(AgentInfo const& info);

// Compact text (no blanks), keys in order.
Result<std::string> serialize_agent_info(AgentInfo const& info);
// Indented two spaces per level, "key": value; indent_level places it inside an enclosing
// document (the closing brace sits at that level).
Result<std::string> serialize_agent_info_pretty(AgentInfo const& info, int indent_level = 0);
// A command's answer body: the compact record.
Result<Json> agent_info_response(AgentInfo info);

// Reads a record. Unknown keys are skipped; a key given twice, a missing required key
// ("missing field `id`"), an unknown variant name or a wrong JSON type is an error whose text is
// the reader's. The text form also detects keys given twice; the Json form cannot see them.
Result<AgentInfo> deserialize_agent_info(std::string_view text);
Result<AgentInfo> agent_info_from_json(Json const& value);

}
