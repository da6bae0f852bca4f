#include "platform/gpu_renderer.h"

#include <unistd.h>

namespace vorn {

bool has_gpu_render_node(std::filesystem::path const& dri_folder)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entry(dri_folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().filename().string().starts_with("renderD") && ::access(entry->path().c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

}
