#pragma once
// Every command handler, one per file named as the command. The table lives in
// command_table.cpp.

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

// Commits, merges, pulls, pushes and pull requests

// Session, preferences and layouts
Result<Json> get_preferences(CommandContext&, Args const&);
Result<Json> save_preferences(CommandContext&, Args const&);
Result<Json> get_layouts(CommandContext&, Args const&);
Result<Json> save_layouts(CommandContext&, Args const&);

// Runs and review pipeline

// Crash guard and updates

}
