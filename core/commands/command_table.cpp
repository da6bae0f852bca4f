// The one list of the page's commands. A command exists only if it has a row here.

#include "commands/command_table.h"
#include "commands/commands.h"

#include <array>

namespace vorn {

namespace {

using namespace commands;

constexpr auto table = std::to_array<CommandSpec>({
    // Application shell
    {"exit_app", RunOn::Worker, &exit_app},
    {"cleanup_temp_files", RunOn::AtOnce, &cleanup_temp_files},
    {"save_clipboard_image", RunOn::AtOnce, &save_clipboard_image},

    // Git queries
    {"get_diff", RunOn::Worker, &get_diff},
    {"get_branch_diff", RunOn::Worker, &get_branch_diff},
    {"get_unified_diff", RunOn::Worker, &get_unified_diff},
    {"get_file_diff", RunOn::Worker, &get_file_diff},
    {"get_default_branch", RunOn::Worker, &get_default_branch},
    {"get_workspace_branch_diff", RunOn::Worker, &get_workspace_branch_diff},
    {"get_workspace_branch_file_diff", RunOn::Worker, &get_workspace_branch_file_diff},
    {"get_commit_file_diff", RunOn::Worker, &get_commit_file_diff},
    {"get_branch_status", RunOn::Worker, &get_branch_status},
    {"list_branches", RunOn::Worker, &list_branches},
    {"check_git_repo", RunOn::Worker, &check_git_repo},
    {"init_git_repo", RunOn::Worker, &init_git_repo},
    {"get_branch_commits", RunOn::Worker, &get_branch_commits},
    {"get_commit_files", RunOn::Worker, &get_commit_files},

    // Agents, lifecycle, chains and shells
    {"spawn_agent", RunOn::Worker, &spawn_agent},
    {"send_message", RunOn::Worker, &send_message},
    {"write_pty", RunOn::Worker, &write_pty, "agentId"},
    {"resize_pty", RunOn::Worker, &resize_pty},
    {"stop_agent", RunOn::Worker, &stop_agent},
    {"remove_agent", RunOn::Worker, &remove_agent, {}, true},
    {"get_agents", RunOn::Worker, &get_agents},
    {"get_available_agent_types", RunOn::Worker, &get_available_agent_types},
    {"infer_title", RunOn::Worker, &infer_title},
    {"define_chain", RunOn::Worker, &define_chain},
    {"get_chains", RunOn::Worker, &get_chains},
    {"spawn_shell", RunOn::Worker, &spawn_shell},
    {"write_shell", RunOn::Worker, &write_shell, "shellId"},
    {"resize_shell", RunOn::Worker, &resize_shell},
    {"kill_shell", RunOn::Worker, &kill_shell},
    {"acknowledge_output", RunOn::AtOnce, &acknowledge_output},
    {"cleanup_orphan_worktrees", RunOn::Worker, &cleanup_orphan_worktrees},

    // Commits, merges, pulls, pushes and pull requests
    {"commit_changes", RunOn::Worker, &commit_changes},
    {"undo_last_commit", RunOn::Worker, &undo_last_commit},
    {"reset_git_status", RunOn::Worker, &reset_git_status},
    {"undo_last_merge", RunOn::Worker, &undo_last_merge},
    {"abort_merge", RunOn::Worker, &abort_merge},
    {"get_merge_state", RunOn::Worker, &get_merge_state},
    {"merge_agent", RunOn::Worker, &merge_agent},
    {"merge_all_safe", RunOn::Worker, &merge_all_safe},
    {"cherry_pick_files", RunOn::Worker, &cherry_pick_files},
    {"generate_commit_message", RunOn::Worker, &generate_commit_message},
    {"generate_merge_message", RunOn::Worker, &generate_merge_message},
    {"generate_pr_description", RunOn::Worker, &generate_pr_description},
    {"generate_workspace_pr_description", RunOn::Worker, &generate_workspace_pr_description},
    {"push_branch", RunOn::Worker, &push_branch},
    {"create_workspace_pr", RunOn::Worker, &create_workspace_pr},
    {"create_pr", RunOn::Worker, &create_pr},
    {"pull_branch", RunOn::Worker, &pull_branch},
    {"abort_pull", RunOn::Worker, &abort_pull},
    {"resolve_pull_conflicts", RunOn::Worker, &resolve_pull_conflicts},
    {"resolve_conflicts_with_agent", RunOn::Worker, &resolve_conflicts_with_agent},

    // Session, preferences and layouts
    {"persist_session", RunOn::Worker, &persist_session, {}, true},
    {"restore_session", RunOn::Worker, &restore_session, {}, true},
    {"clear_session", RunOn::Worker, &clear_session},
    {"get_session_state", RunOn::Worker, &get_session_state},
    {"get_preferences", RunOn::Worker, &get_preferences},
    {"save_preferences", RunOn::Worker, &save_preferences},
    {"get_layouts", RunOn::Worker, &get_layouts},
    {"save_layouts", RunOn::Worker, &save_layouts},

    // Runs and review pipeline
    {"detect_project", RunOn::Worker, &detect_project},
    {"run_command", RunOn::Worker, &run_command},
    {"stop_run", RunOn::Worker, &stop_run},
    {"get_run_process", RunOn::Worker, &get_run_process},
    {"check_port", RunOn::Worker, &check_port},
    {"kill_port_process", RunOn::Worker, &kill_port_process},
    {"read_gstack_data", RunOn::Worker, &read_gstack_data},

    // Crash guard and updates
    {"backup_current_version", RunOn::Worker, &backup_current_version},
    {"get_rollback_info", RunOn::Worker, &get_rollback_info},
    {"check_for_update", RunOn::Worker, &check_for_update},
    {"download_update", RunOn::Worker, &download_update},
    {"install_update", RunOn::Worker, &install_update},
    {"release_update", RunOn::Worker, &release_update},
    {"get_app_version", RunOn::AtOnce, &get_app_version},
    {"restart_app", RunOn::Worker, &restart_app},
});

}

std::span<CommandSpec const> command_table() { return table; }

}
