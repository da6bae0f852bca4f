/*
 * Gives the command files and the table a shared set of names, so that the table can point at
 * constants that live in other files. The extern matters: a const object at namespace scope is
 * otherwise private to its own file. A call travels by name, as a string with JSON arguments,
 * through the dispatcher to the handler in the matching constant. Handlers can therefore stay in
 * unnamed namespaces, as commit_changes does. Adding a declaration here does not make a command
 * callable; it must also be defined and put in the table.
 */
#pragma once
// Every command, one per file named as the command: each file defines its handler and, beside
// it, the command's declaration (name, run mode, ordering key, argument names). The table in
// command_table.cpp lists them.

#include "app/command.h"

namespace vorn::commands {

// Application shell
extern CommandSpec const exit_app_command;
extern CommandSpec const cleanup_temp_files_command;
extern CommandSpec const save_clipboard_image_command;

// Git queries
extern CommandSpec const get_diff_command;
extern CommandSpec const get_branch_diff_command;
extern CommandSpec const get_unified_diff_command;
extern CommandSpec const get_file_diff_command;
extern CommandSpec const get_default_branch_command;
extern CommandSpec const get_workspace_branch_diff_command;
extern CommandSpec const get_workspace_branch_file_diff_command;
extern CommandSpec const get_commit_file_diff_command;
extern CommandSpec const get_branch_status_command;
extern CommandSpec const list_branches_command;
extern CommandSpec const check_git_repo_command;
extern CommandSpec const init_git_repo_command;
extern CommandSpec const get_branch_commits_command;
extern CommandSpec const get_commit_files_command;

// Agents, lifecycle, chains and shells
extern CommandSpec const spawn_agent_command;
extern CommandSpec const send_message_command;
extern CommandSpec const write_pty_command;
extern CommandSpec const resize_pty_command;
extern CommandSpec const stop_agent_command;
extern CommandSpec const remove_agent_command;
extern CommandSpec const get_agents_command;
extern CommandSpec const get_available_agent_types_command;
extern CommandSpec const infer_title_command;
extern CommandSpec const define_chain_command;
extern CommandSpec const get_chains_command;
extern CommandSpec const spawn_shell_command;
extern CommandSpec const write_shell_command;
extern CommandSpec const acknowledge_output_command;
extern CommandSpec const resize_shell_command;
extern CommandSpec const kill_shell_command;
extern CommandSpec const cleanup_orphan_worktrees_command;

// Commits, merges, pulls, pushes and pull requests
extern CommandSpec const commit_changes_command;
// Refuses when the given expected hash differs from HEAD's short hash, and without one refuses
// when the agent's branch has no commit beyond its source branch. The undone changes stay in the
// worktree.
extern CommandSpec const undo_last_commit_command;
// Clears only what is recorded on the agent (status, hashes, merge time); the repository and the
// recorded pull request link stay as they are.
extern CommandSpec const reset_git_status_command;
extern CommandSpec const undo_last_merge_command;
// Refused for an agent without both a workspace and a worktree, so a resolver working in the
// user's checkout cannot abort the user's own merge.
extern CommandSpec const abort_merge_command;
extern CommandSpec const get_merge_state_command;
extern CommandSpec const merge_agent_command;
extern CommandSpec const merge_all_safe_command;
extern CommandSpec const cherry_pick_files_command;
extern CommandSpec const generate_commit_message_command;
extern CommandSpec const generate_merge_message_command;
extern CommandSpec const generate_pr_description_command;
extern CommandSpec const generate_workspace_pr_description_command;
extern CommandSpec const push_branch_command;
extern CommandSpec const create_workspace_pr_command;
// Pushes before it asks the forge, and takes no repository lock, so a slow push does not hold up
// commands that write to the same repository.
extern CommandSpec const create_pr_command;
extern CommandSpec const pull_branch_command;
extern CommandSpec const abort_pull_command;
extern CommandSpec const resolve_pull_conflicts_command;
extern CommandSpec const resolve_conflicts_with_agent_command;

// Session, preferences and layouts
extern CommandSpec const persist_session_command;
extern CommandSpec const restore_session_command;
extern CommandSpec const clear_session_command;
extern CommandSpec const get_session_state_command;
extern CommandSpec const get_preferences_command;
extern CommandSpec const save_preferences_command;
extern CommandSpec const get_layouts_command;
extern CommandSpec const save_layouts_command;

// Runs and review pipeline
extern CommandSpec const detect_project_command;
// The constant is the command's name plus _command, which doubles the word here.
extern CommandSpec const run_command_command;
extern CommandSpec const stop_run_command;
extern CommandSpec const get_run_process_command;
extern CommandSpec const check_port_command;
extern CommandSpec const kill_port_process_command;
// An unusable skills record may fail the call with a text starting "read skills: "; the record
// itself is left untouched.
extern CommandSpec const read_gstack_data_command;

// Crash guard and updates
extern CommandSpec const backup_current_version_command;
// A record that cannot be used answers null, not an error, and is no longer at its path
// afterwards.
extern CommandSpec const get_rollback_info_command;
extern CommandSpec const check_for_update_command;
extern CommandSpec const download_update_command;
extern CommandSpec const install_update_command;
extern CommandSpec const release_update_command;
extern CommandSpec const get_app_version_command;
extern CommandSpec const restart_app_command;

}

namespace vorn {

// Every command the page can call, in the table's order. A command exists only if it is listed.
CommandTable command_table();

}
