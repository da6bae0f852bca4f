// The one list of the page's commands. A command exists only if it is listed here; what each one
// is (name, run mode, ordering key, arguments) its own file declares.

#include "commands/commands.h"

#include <array>

namespace vorn {

namespace {

using namespace commands;

constexpr auto table = std::to_array<CommandSpec const*>({
    // Application shell
    &exit_app_command,
    &cleanup_temp_files_command,
    &save_clipboard_image_command,

    // Git queries
    &get_diff_command,
    &get_branch_diff_command,
    &get_unified_diff_command,
    &get_file_diff_command,
    &get_default_branch_command,
    &get_workspace_branch_diff_command,
    &get_workspace_branch_file_diff_command,
    &get_commit_file_diff_command,
    &get_branch_status_command,
    &list_branches_command,
    &check_git_repo_command,
    &init_git_repo_command,
    &get_branch_commits_command,
    &get_commit_files_command,

    // Agents, lifecycle, chains and shells
    &spawn_agent_command,
    &send_message_command,
    &write_pty_command,
    &resize_pty_command,
    &stop_agent_command,
    &remove_agent_command,
    &get_agents_command,
    &get_available_agent_types_command,
    &infer_title_command,
    &define_chain_command,
    &get_chains_command,
    &spawn_shell_command,
    &write_shell_command,
    &resize_shell_command,
    &kill_shell_command,
    &acknowledge_output_command,
    &cleanup_orphan_worktrees_command,

    // Commits, merges, pulls, pushes and pull requests
    &commit_changes_command,
    &undo_last_commit_command,
    &reset_git_status_command,
    &undo_last_merge_command,
    &abort_merge_command,
    &get_merge_state_command,
    &merge_agent_command,
    &merge_all_safe_command,
    &cherry_pick_files_command,
    &generate_commit_message_command,
    &generate_merge_message_command,
    &generate_pr_description_command,
    &generate_workspace_pr_description_command,
    &push_branch_command,
    &create_workspace_pr_command,
    &create_pr_command,
    &pull_branch_command,
    &abort_pull_command,
    &resolve_pull_conflicts_command,
    &resolve_conflicts_with_agent_command,

    // Session, preferences and layouts
    &persist_session_command,
    &restore_session_command,
    &clear_session_command,
    &get_session_state_command,
    &get_preferences_command,
    &save_preferences_command,
    &get_layouts_command,
    &save_layouts_command,

    // Runs and review pipeline
    &detect_project_command,
    &run_command_command,
    &stop_run_command,
    &get_run_process_command,
    &check_port_command,
    &kill_port_process_command,
    &read_gstack_data_command,

    // Crash guard and updates
    &backup_current_version_command,
    &get_rollback_info_command,
    &check_for_update_command,
    &download_update_command,
    &install_update_command,
    &release_update_command,
    &get_app_version_command,
    &restart_app_command,
});

}

CommandTable command_table() { return table; }

}
