#pragma once
// Whether this machine gives the page a GPU to render with. WebKit renders through a DRM render
// node (/dev/dri/renderD*) that the user may open; without one it composites through software
// OpenGL, which is slower to start and costs the web process about 100 MiB more than drawing
// without compositing at all.

#include <filesystem>

namespace vorn {

// True when dri_folder holds a render node this process may open for reading and writing.
bool has_gpu_render_node(std::filesystem::path const& dri_folder = "/dev/dri");

}
