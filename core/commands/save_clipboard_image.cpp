/*
 * Stores image bytes pasted in the page as a file under the temporary folder and answers what the
 * save returned. Missing bytes or a failed save end the command with an error.
 */
#include "app/temp_files.h"
#include "commands/commands.h"
#include "platform/known_folders.h"

namespace vorn::commands {

namespace {

Result<Json> save_clipboard_image(CommandContext&, Args const& args)
{
    auto data = TRY(args.bytes("data"));
    return Json(TRY(save_pasted_image(data, temp_dir())));
}

}

extern constexpr CommandSpec save_clipboard_image_command {
    .name = "save_clipboard_image",
    .run_on = RunOn::AtOnce,
    .handler = &save_clipboard_image,
    .arguments = {"data"},
};

}
