/*
 * Passes the page's list of paths, together with the temp folder, to the removal of pasted images.
 */
#include "app/temp_files.h"
#include "commands/commands.h"
#include "platform/known_folders.h"

namespace vorn::commands {

namespace {

Result<Json> cleanup_temp_files(CommandContext&, Args const& args)
{
    auto paths = TRY(args.text_list("paths"));
    // No outcome is reported: once the list is read, the answer is null whatever was removed.
    remove_pasted_images(paths, temp_dir());
    return Json(nullptr);
}

}

extern constexpr CommandSpec cleanup_temp_files_command {
    .name = "cleanup_temp_files",
    .run_on = RunOn::AtOnce,
    .handler = &cleanup_temp_files,
    .arguments = {"paths"},
};

}
