#include "commands/commands.h"
#include "session/preferences_store.h"

namespace vorn::commands {

// The dock's layout presets, or {"activePreset": "default", "presets": {}} when there is no
// usable layouts.json.
Result<Json> get_layouts(CommandContext&, Args const&) { return load_page_file(PageFile::Layouts); }

}
