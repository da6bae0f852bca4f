#include "lifecycle/agent_spawn.h"

#include "agent/agent_adapter.h"
#include "agent/agent_arguments.h"
#include "agent/codex_adapter.h"
#include "base/file_io.h"
#include "base/log.h"
#include "git_ops/git_runner.h"
#include "lifecycle/agent_paths.h"
#include "lifecycle/agent_registry.h"
#include "lifecycle/agent_runtime.h"
#include "lifecycle/saved_agents.h"
#include "platform/known_folders.h"
#include "worktree/starter_names.h"
#include "worktree/worktree_create.h"
#include "worktree/worktree_excludes.h"

#include <algorithm>
#include <mutex>
#include <system_error>

namespace vorn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view log_target = "vorn_lib::commands";

bool folder_exists(fs::path const& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

fs::path data_folder()
{
    auto dir = app_data_dir();
    return dir ? *dir : fs::path();
}

std::string text_or_none(std::optional<std::string> const& value) { return value ? *value : "None"; }

// Gives a new agent its own worktree. A folder that is no repository keeps the agent in the folder
// itself (nothing is made then); in a repository a failure fails the spawn, so that an agent with
// edit rights never lands in the user's own checkout. A worktree that was made comes with its
// repository's worktree lock held in `hold`, until the agent is listed or the worktree is gone
// again: the orphan clean-up takes that lock and so never judges a worktree whose agent is not
// listed yet.
Result<std::optional<CreatedWorktree>> give_new_worktree(AgentRuntime& state, AgentAdapter& agent, fs::path const& workspace,
    WorkspaceHead const& head, std::unique_lock<std::mutex>& hold)
{
    hold = std::unique_lock(*state.repo_locks.worktree_lock_for(workspace.string()));
    // The exclude file is known from the branch query: creation then checks it without asking git.
    if (head.exclude_file) {
        if (auto usable = exclude_worktrees_folder(workspace, head.exclude_file); !usable) {
            hold.unlock();
            return usable.error();
        }
    }
    auto created = create_agent_worktree_locked(workspace, agent.id(), data_folder(), state.starter_names);
    if (!created) {
        hold.unlock();
        if (created.error().kind == ErrorKind::NotGitRepo)
            return std::optional<CreatedWorktree>();
        return created.error();
    }
    agent.set_worktree_path(created->folder);
    agent.set_worktree_branch(created->branch);
    return std::optional<CreatedWorktree>(*created);
}

// Starts the agent's program; when that fails, a worktree made for it goes again (its lock is held).
Result<void> start_program(AgentRuntime& state, Host& host, AgentAdapter& agent, std::optional<fs::path> const& workspace,
    std::string const& instruction, std::optional<CreatedWorktree> const& made,
    std::optional<TerminalSize> size = std::nullopt)
{
    auto started = agent.spawn(workspace, instruction, host, state.exit_channel, size, state.launch_recorder);
    if (!started && made && workspace)
        discard_agent_worktree(*workspace, *made);
    return started;
}

// A resumed program that fails within its first moments did not resume ("No conversation found"
// and the like): the resume fails with its last line of output (or how it ended) as the reason,
// so the agent stays in the session to retry or remove. One that lives on, or ends cleanly, is
// resumed.
Result<void> check_resumed_program_lives(AgentAdapter& agent, std::optional<fs::path> const& workspace,
    std::optional<CreatedWorktree> const& made)
{
    auto session = agent.pty().session();
    if (!session)
        return {};
    session->wait_output_or_end(resume_first_output_limit);
    if (!session->wait_ended(resume_probation))
        return {};
    auto ended = snapshot_of(agent.pty().shared());
    if (ended.state != PtyState::Error)
        return {};
    auto reason = session->last_output_line();
    if (reason.empty())
        reason = ended.error_message;
    agent.pty().kill();
    if (made && workspace)
        discard_agent_worktree(*workspace, *made);
    log_warn(log_target, "Resumed agent " + agent.id() + " ended at once: " + reason);
    return AppError::message(reason);
}

// The free agent's scratch folder, private to the user, in a folder of the user's own: a folder
// that someone else could have made or may write to is never used.
Result<void> prepare_free_folder(AgentAdapter& agent)
{
    auto folder = free_agent_folder(agent.id());
    std::error_code error;
    fs::create_directories(folder.parent_path().parent_path(), error);
    TRY(make_private_folder(folder.parent_path()));
    TRY(make_private_folder(folder));
    agent.set_worktree_path(folder);
    return {};
}

// A resumed free agent goes back to its saved scratch folder when that is still there and private;
// one that is gone (the runtime folder is emptied at log-out) is made again.
Result<void> prepare_resumed_free_folder(AgentAdapter& agent)
{
    auto const& saved = *agent.worktree_path();
    if (!path_entry_exists(saved))
        return prepare_free_folder(agent);
    if (!is_private_folder(saved))
        return AppError {ErrorKind::InvalidPath, shown_path(saved.string()) + " is not a private folder of this user"};
    return {};
}

// A resumed agent whose worktree folder is gone while its branch is still there gets that branch
// checked out again, in its saved folder when that is free: its commits are all on the branch, and
// a new branch of the same name cannot be made beside it. Nothing when the branch is gone too (the
// agent then starts afresh like a new one). The worktree lock is held in `hold` until the agent is
// listed.
Result<std::optional<CreatedWorktree>> recreate_saved_worktree(AgentRuntime& state, AgentAdapter& agent, fs::path const& workspace,
    std::optional<std::string> const& recorded_branch, std::unique_lock<std::mutex>& hold)
{
    std::string branch = recorded_branch && recorded_branch->starts_with("vorn/") ? *recorded_branch : "vorn/" + agent.id();
    if (!path_entry_exists(workspace / ".git") || !local_branch_exists(workspace, branch))
        return std::optional<CreatedWorktree>();
    hold = std::unique_lock(*state.repo_locks.worktree_lock_for(workspace.string()));
    auto saved_folder = agent.worktree_path();
    auto created = recreate_branch_worktree_locked(workspace, branch, saved_folder, data_folder(), state.starter_names);
    if (!created) {
        hold.unlock();
        return created.error();
    }
    log_info(log_target, "Worktree of " + agent.id() + " made again on its branch " + branch + ": " + created->folder.string());
    agent.set_worktree_path(created->folder);
    agent.set_worktree_branch(created->branch);
    return std::optional<CreatedWorktree>(*created);
}

// Whether folder is the worktree of a listed agent other than the one with this id.
bool worktree_of_another_agent(AgentRuntime& state, std::string const& id, fs::path const& folder)
{
    auto same = [&](fs::path const& other) {
        std::error_code error;
        return other.lexically_normal() == folder.lexically_normal() || fs::equivalent(other, folder, error);
    };
    auto list = state.agent_list.lock();
    return std::any_of(list->begin(), list->end(), [&](auto const& listed) {
        return listed->id() != id && listed->worktree_path() && same(*listed->worktree_path());
    });
}

// Gives a resumed workspace agent its saved worktree back (or the legacy vorn-<id> folder);
// answers false when neither is on disk, or when it is another listed agent's worktree: that one
// is never shared, the agent is then given a worktree as if its own were missing.
bool reuse_saved_worktree(AgentRuntime& state, AgentAdapter& agent, fs::path const& workspace)
{
    fs::path candidate = workspace / ".worktrees" / ("vorn-" + agent.id());
    if (agent.worktree_path() && folder_exists(*agent.worktree_path()))
        candidate = *agent.worktree_path();
    if (!folder_exists(candidate))
        return false;
    if (worktree_of_another_agent(state, agent.id(), candidate)) {
        log_warn(log_target, "Not resuming " + agent.id() + " in " + candidate.string() + ": it is another agent's worktree");
        return false;
    }
    agent.set_worktree_path(candidate);
    // Unlike the source branch, a detached HEAD is recorded as it is.
    if (auto branch = run_git(candidate, {"rev-parse", "--abbrev-ref", "HEAD"}))
        agent.set_worktree_branch(*branch);
    else
        agent.set_worktree_branch(std::nullopt);
    return true;
}

// A resumed agent back in its saved worktree takes up the git state the session file recorded for
// it: without it a committed or merged agent would read None, and a merge would go into whatever
// branch the workspace is on now.
void restore_recorded_git_state(AgentAdapter& agent, SavedAgents const& session)
{
    auto recorded = session.recorded_agent(agent.id());
    if (!recorded)
        return;
    if (recorded->source_branch)
        agent.set_source_branch(recorded->source_branch);
    agent.set_git_status(recorded->git_status);
    agent.set_commit_hash(recorded->commit_hash);
    agent.set_pr_url(recorded->pr_url);
    agent.set_pre_merge_hash(recorded->pre_merge_hash);
    agent.set_merge_timestamp(recorded->merge_timestamp);
    agent.set_merged_commit(recorded->merged_commit);
    agent.set_restored_edits(recorded->restored_edits);
}

Result<std::unique_ptr<AgentAdapter>> build_adapter(SpawnAgentRequest const& request, AgentType type)
{
    if (type == AgentType::Codex && request.web_search) {
        auto codex = request.agent_id ? std::make_unique<CodexAdapter>(*request.agent_id, request.name)
                                      : std::make_unique<CodexAdapter>(request.name);
        codex->set_web_search(true);
        return std::unique_ptr<AgentAdapter>(std::move(codex));
    }
    if (request.agent_id)
        return create_agent_with_id(type, *request.agent_id, request.name);
    return create_agent(type, request.name);
}

}

namespace {

Result<AgentInfo> start_agent(AgentRuntime& state, SavedAgents const& saved, Host& host, SpawnAgentRequest const& request)
{
    if (request.workspace && request.workspace->empty())
        return AppError::message("Workspace path cannot be empty. Use a free agent (no workspace) instead.");
    if (request.workspace)
        TRY(require_absolute_path(*request.workspace));
    TRY(check_argument_text(request.instruction, "Instruction"));
    AgentType type = AgentType::ClaudeCode;
    if (request.agent_type) {
        auto parsed = parse_agent_type(*request.agent_type);
        if (!parsed)
            return AppError::message("Unknown agent type: " + shown_argument(*request.agent_type));
        type = *parsed;
    }
    if (request.agent_id)
        TRY(validate_agent_id(*request.agent_id));
    if (request.resume && request.session_id)
        TRY(validate_session_id(*request.session_id));

    auto agent = TRY(build_adapter(request, type));
    std::optional<fs::path> workspace;
    if (request.workspace)
        workspace = fs::path(*request.workspace);

    if (request.resume) {
        if (request.worktree_path)
            TRY(validate_resumed_worktree_path(*request.worktree_path, workspace, agent->id()));
        log_info(log_target, "Resuming agent from persisted session: id=" + agent->id() + ", session_id=" + text_or_none(request.session_id) + ", worktree_path=" + text_or_none(request.worktree_path) + ", workspace=" + text_or_none(request.workspace));
        agent->set_resume(request.session_id);
        if (request.worktree_path)
            agent->set_worktree_path(*request.worktree_path);
    }

    std::optional<CreatedWorktree> made;
    std::unique_lock<std::mutex> worktree_hold;
    if (!workspace) {
        if (request.resume && agent->worktree_path())
            TRY(prepare_resumed_free_folder(*agent));
        else
            TRY(prepare_free_folder(*agent));
    } else {
        auto head = read_workspace_head(*workspace);
        agent->set_source_branch(head.branch);
        bool reused = request.resume && reuse_saved_worktree(state, *agent, *workspace);
        if (!reused && request.resume) {
            auto recorded = saved.recorded_agent(agent->id());
            auto recreated = TRY(recreate_saved_worktree(state, *agent, *workspace,
                recorded ? recorded->worktree_branch : std::nullopt, worktree_hold));
            reused = recreated.has_value();
        }
        if (reused) {
            restore_recorded_git_state(*agent, saved);
        } else {
            made = TRY(give_new_worktree(state, *agent, *workspace, head, worktree_hold));
            if (made)
                agent->set_name("Agent " + title_case_words(made->folder.filename().string()));
        }
    }

    if (request.resume) {
        // A program of this agent that a crash of the last start left running is ended first: a
        // second copy must not start beside it in the same folder.
        if (state.launch_recorder)
            state.launch_recorder->wait_for_leftovers_ended();
        auto cwd = agent->worktree_path() ? agent->worktree_path()->string()
            : workspace                   ? workspace->string()
                                          : std::string("<none>");
        bool exists = cwd != "<none>" && folder_exists(cwd);
        log_info(log_target, "Spawning resumed agent process: agent_id=" + agent->id() + ", cwd=" + cwd + ", cwd_exists=" + (exists ? "true" : "false"));
    }

    // A listed agent with the same id keeps running until the new program has started; a failed
    // start leaves it untouched. list_spawned_agent then stops and replaces it.
    TRY(start_program(state, host, *agent, workspace, request.instruction, made, request.size));
    if (request.resume)
        TRY(check_resumed_program_lives(*agent, workspace, made));
    auto info = agent->info();
    // Resumed agents start side by side: each takes its place in the saved order.
    std::vector<std::string> order;
    if (request.resume)
        for (auto const& saved_agent : saved.saved_agents())
            order.push_back(saved_agent.id);
    list_spawned_agent(state, host, std::shared_ptr<AgentAdapter>(std::move(agent)), info, order);
    return info;
}

}

Result<AgentInfo> spawn_agent(AgentRuntime& state, SavedAgents const& saved, Host& host, SpawnAgentRequest const& request)
{
    auto spawned = start_agent(state, saved, host, request);
    // A saved agent that could not be resumed, for whatever reason, stays in the session (and its
    // worktree stays) until it runs again or the user removes it.
    if (request.agent_id) {
        if (spawned)
            saved.note_resumed(*request.agent_id);
        else if (request.resume)
            saved.note_failed_resume(*request.agent_id, spawned.error().shown());
    }
    return spawned;
}

bool start_successor(AgentRuntime& state, Host& host, SuccessorConfig const& config)
{
    auto agent = create_agent(config.agent_type, config.name);
    auto head = read_workspace_head(config.workspace);
    agent->set_source_branch(head.branch);
    std::unique_lock<std::mutex> worktree_hold;
    auto made = give_new_worktree(state, *agent, config.workspace, head, worktree_hold);
    if (!made) {
        log_warn(log_target, "Chained agent not started: " + made.error().shown());
        return false;
    }
    if (!start_program(state, host, *agent, config.workspace, config.instruction, *made))
        return false;
    auto info = agent->info();
    list_spawned_agent(state, host, std::shared_ptr<AgentAdapter>(std::move(agent)), info);
    return true;
}

}
