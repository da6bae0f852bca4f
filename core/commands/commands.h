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
