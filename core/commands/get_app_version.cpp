#include "base/app_version.h"
#include "commands/commands.h"

namespace vorn::commands {

// The version this program was built as.
Result<Json> get_app_version(CommandContext&, Args const&) { return Json(app_version()); }

}
