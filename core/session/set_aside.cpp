#include "session/set_aside.h"

#include "agent/timestamp.h"
#include "base/file_io.h"

#include <system_error>

namespace vorn {

namespace fs = std::filesystem;

Result<fs::path> set_file_aside(fs::path const& file)
{
    // session.unreadable-20261216T121500.250Z.json
    std::string stamp;
    for (char c : format_rfc3339(now_utc())) {
        if (c != '-' && c != ':')
            stamp += c;
    }
    auto folder = file.parent_path();
    auto base = file.stem().string() + ".unreadable-" + stamp;
    auto extension = file.extension().string();
    auto aside = folder / (base + extension);
    for (int n = 2; path_entry_exists(aside); ++n)
        aside = folder / (base + "-" + std::to_string(n) + extension);
    std::error_code error;
    fs::rename(file, aside, error);
    if (error)
        return AppError::from_system_call("rename", file.string(), error.value());
    return aside;
}

}
