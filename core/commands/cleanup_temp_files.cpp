#include "app/temp_files.h"
#include "commands/commands.h"
#include "platform/known_folders.h"

namespace vorn::commands {

Result<Json> cleanup_temp_files(CommandContext&, Args const& args)
{
    auto paths = TRY(args.text_list("paths"));
    remove_pasted_images(paths, temp_dir());
    return Json(nullptr);
}

}
