/*
 * Readies the scratch folder, writes the bytes there as one atomic step and answers the file's
 * path.
 */
#include "lifecycle/private_files.h"

#include "base/file_io.h"
#include "lifecycle/agent_paths.h"

namespace vorn {

Result<std::filesystem::path> write_private_file(std::string_view name, std::string_view bytes)
{
    auto folder = free_agents_folder();
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    // Must precede the write: a refused folder returns here.
    TRY(make_private_folder(folder));
    auto path = folder / std::string(name);
    TRY(write_file_atomic(path, bytes));
    return path;
}

}
