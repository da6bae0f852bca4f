/*
 * Derives two candidate folders from an executable's path and returns the first that holds the
 * extension's library, or nothing.
 */
#include "page_extension_folder.h"

#include "crash_guard/rollback.h"

#include <array>
#include <system_error>

namespace vorn::desktop {

std::optional<std::filesystem::path> page_extension_folder_of(std::filesystem::path const& executable)
{
    auto const bin = executable.parent_path();
    // For /usr/bin/vorn: /usr/bin/page_extension, then /usr/lib/vorn; the first wins if both
    // match.
    std::array const candidates {bin / "page_extension", bin.parent_path() / "lib" / "vorn"};
    for (auto const& folder : candidates) {
        // With an error code, a folder that cannot be examined counts as no match instead of
        // throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / page_extension_file, error))
            return folder;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> page_extension_folder()
{
    auto executable = current_executable();
    if (!executable)
        return std::nullopt;
    return page_extension_folder_of(*executable);
}

}
