#include "platform/gpu_renderer.h"

#include "platform/spawn_support.h"

#include <cstdlib>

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

void keep_opengl_unloaded_without_gpu(bool gpu)
{
    if (gpu)
        return;
    struct Variable {
        char const* name;
        char const* value;
    };
    static constexpr Variable variables[] = {
        // GTK 3 opens GLX on the display to pick its visuals.
        {"GDK_GL", "disable"},
        // WebKit's view would otherwise open EGL on the display to learn which buffers the window
        // takes; without a GPU they are shared memory anyway.
        {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
        // WebKit asks EGL for the GPU the page should render on unless it is named here; there is
        // none, so it is named as nothing: no node is ever opened through it.
        {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"},
    };
    // What the user set stays, and what is set here is for this program alone: its terminals and
    // commands start with the user's environment.
    for (auto const& variable : variables) {
        if (std::getenv(variable.name))
            continue;
        ::setenv(variable.name, variable.value, 1);
        keep_from_children(variable.name);
    }
}

}
