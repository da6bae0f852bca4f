#pragma once
// Every command handler, one per file named as the command. The table lives in
// command_table.cpp.

#include "app/app_state.h"
#include "app/command.h"

namespace vorn::commands {

// Application shell
Result<Json> exit_app(CommandContext&, Args const&);
Result<Json> cleanup_temp_files(CommandContext&, Args const&);
Result<Json> save_clipboard_image(CommandContext&, Args const&);

// Git queries
Result<Json> get_diff(CommandContext&, Args const&);
Result<Json> get_branch_diff(CommandContext&, Args const&);
Result<Json> get_unified_diff(CommandContext&, Args const&);
Result<Json> get_file_diff(CommandContext&, Args const&);
Result<Json> get_default_branch(CommandContext&, Args const&);
Result<Json> get_workspace_branch_diff(CommandContext&, Args const&);
Result<Json> get_workspace_branch_file_diff(CommandContext&, Args const&);
Result<Json> get_commit_file_diff(CommandContext&, Args const&);
Result<Json> get_branch_status(CommandContext&, Args const&);
Result<Json> list_branches(CommandContext&, Args const&);
Result<Json> check_git_repo(CommandContext&, Args const&);
Result<Json> init_git_repo(CommandContext&, Args const&);
Result<Json> get_branch_commits(CommandContext&, Args const&);
Result<Json> get_commit_files(CommandContext&, Args const&);

// Agents, lifecycle, chains and shells
Result<Json> spawn_agent(CommandContext&, Args const&);
Result<Json> send_message(CommandContext&, Args const&);
Result<Json> write_pty(CommandContext&, Args const&);
Result<Json> resize_pty(CommandContext&, Args const&);
Result<Json> stop_agent(CommandContext&, Args const&);
Result<Json> remove_agent(CommandContext&, Args const&);
Result<Json> get_agents(CommandContext&, Args const&);
Result<Json> get_available_agent_types(CommandContext&, Args const&);
Result<Json> infer_title(CommandContext&, Args const&);
Result<Json> define_chain(CommandContext&, Args const&);
Result<Json> get_chains(CommandContext&, Args const&);
Result<Json> spawn_shell(CommandContext&, Args const&);
Result<Json> write_shell(CommandContext&, Args const&);
Result<Json> acknowledge_output(CommandContext&, Args const&);
Result<Json> resize_shell(CommandContext&, Args const&);
Result<Json> kill_shell(CommandContext&, Args const&);
Result<Json> cleanup_orphan_worktrees(CommandContext&, Args const&);

// Commits, merges, pulls, pushes and pull requests
Result<Json> commit_changes(CommandContext&, Args const&);
Result<Json> undo_last_commit(CommandContext&, Args const&);
Result<Json> reset_git_status(CommandContext&, Args const&);
Result<Json> undo_last_merge(CommandContext&, Args const&);
Result<Json> abort_merge(CommandContext&, Args const&);
Result<Json> get_merge_state(CommandContext&, Args const&);
Result<Json> merge_agent(CommandContext&, Args const&);
Result<Json> merge_all_safe(CommandContext&, Args const&);
Result<Json> cherry_pick_files(CommandContext&, Args const&);
Result<Json> generate_commit_message(CommandContext&, Args const&);
Result<Json> generate_merge_message(CommandContext&, Args const&);
Result<Json> generate_pr_description(CommandContext&, Args const&);
Result<Json> generate_workspace_pr_description(CommandContext&, Args const&);
Result<Json> push_branch(CommandContext&, Args const&);
Result<Json> create_workspace_pr(CommandContext&, Args const&);
Result<Json> create_pr(CommandContext&, Args const&);
Result<Json> pull_branch(CommandContext&, Args const&);
Result<Json> abort_pull(CommandContext&, Args const&);
Result<Json> resolve_pull_conflicts(CommandContext&, Args const&);
Result<Json> resolve_conflicts_with_agent(CommandContext&, Args const&);

// Session, preferences and layouts
Result<Json> persist_session(CommandContext&, Args const&);
Result<Json> restore_session(CommandContext&, Args const&);
Result<Json> clear_session(CommandContext&, Args const&);
Result<Json> get_session_state(CommandContext&, Args const&);
Result<Json> get_preferences(CommandContext&, Args const&);
Result<Json> save_preferences(CommandContext&, Args const&);
Result<Json> get_layouts(CommandContext&, Args const&);
Result<Json> save_layouts(CommandContext&, Args const&);

// Runs and review pipeline
Result<Json> detect_project(CommandContext&, Args const&);
Result<Json> run_command(CommandContext&, Args const&);
Result<Json> stop_run(CommandContext&, Args const&);
Result<Json> get_run_process(CommandContext&, Args const&);
Result<Json> check_port(CommandContext&, Args const&);
Result<Json> kill_port_process(CommandContext&, Args const&);
Result<Json> read_gstack_data(CommandContext&, Args const&);

// Crash guard and updates
Result<Json> backup_current_version(CommandContext&, Args const&);
Result<Json> get_rollback_info(CommandContext&, Args const&);
Result<Json> check_for_update(CommandContext&, Args const&);
Result<Json> download_update(CommandContext&, Args const&);
Result<Json> install_update(CommandContext&, Args const&);
Result<Json> release_update(CommandContext&, Args const&);
Result<Json> get_app_version(CommandContext&, Args const&);
Result<Json> restart_app(CommandContext&, Args const&);

}
