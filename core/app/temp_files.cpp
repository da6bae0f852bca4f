/*
 * Stores pasted image bytes under a generated name and later deletes such files from a list of
 * paths. Saving and deleting are tied only by the name pattern and the folder, as no record of
 * written files is kept here. Removal therefore tests each path against both before unlinking it.
 */
#include "app/temp_files.h"

#include "base/file_io.h"
#include "base/uuid.h"

#include <unistd.h>

namespace vorn {

Result<std::string> save_pasted_image(std::string_view bytes, std::filesystem::path const& temp_folder)
{
    if (bytes.empty())
        return AppError::message("No image data provided");
    // is_pasted_image_path checks this same pattern; change one without the other and saved images
    // are never removed.
    auto path = temp_folder / ("vorn-" + new_uuid_v4() + ".png");
    auto written = create_file_exclusive(path, bytes);
    if (!written) {
        // The detail of an I/O failure is the system's text; drop the kind's prefix.
        return AppError::message("Failed to save image: " + written.error().detail);
    }
    return path.string();
}

bool is_pasted_image_path(std::filesystem::path const& path, std::filesystem::path const& temp_folder)
{
    if (!path.is_absolute())
        return false;
    auto name = path.filename().string();
    constexpr std::string_view prefix = "vorn-";
    constexpr std::string_view suffix = ".png";
    // With a UUID text of 36 characters the name must have 5 + 36 + 4 = 45. The exact length also
    // keeps the substr below in range.
    if (name.size() != prefix.size() + uuid_text_length + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    if (!is_uuid_v4(std::string_view(name).substr(prefix.size(), uuid_text_length)))
        return false;
    // Compare the folders after resolving ".." and symbolic links, so only files directly in the
    // temporary folder qualify.
    std::error_code ec;
    // Only the parent is resolved, so a final symbolic link is judged by where it lies, not by its
    // target.
    auto folder = std::filesystem::weakly_canonical(path.parent_path(), ec);
    if (ec)
        return false;
    auto temp = std::filesystem::weakly_canonical(temp_folder, ec);
    if (ec)
        return false;
    return folder == temp;
}

void remove_pasted_images(std::vector<std::string> const& paths, std::filesystem::path const& temp_folder)
{
    for (auto const& text : paths) {
        std::filesystem::path path(text);
        if (!is_pasted_image_path(path, temp_folder))
            continue;
        ::unlink(path.c_str());
    }
}

}
