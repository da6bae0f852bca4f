#pragma once
// Whether this machine gives the page a GPU to render with. WebKit renders through a DRM render
// node (/dev/dri/renderD*) that the user may open; without one it composites through software
// OpenGL, which is slower to start and costs the web process about 100 MiB more than drawing
// without compositing at all.

#include <filesystem>

namespace vorn {

// True when dri_folder holds a render node this process may open for reading and writing.
bool has_gpu_render_node(std::filesystem::path const& dri_folder = "/dev/dri");

// Without a GPU nothing in the program draws with OpenGL, yet GTK (looking for GL visuals when it
// opens the display) and WebKit's side of the view (asking EGL which render node the page should
// use, and whether the window takes DMA-BUF buffers) would each open Mesa's software driver, and
// with it LLVM: some 40 MiB of the program's memory. Where gpu is false this sets the variables
// that tell them not to, each only when the user has not set it and for this program alone (its
// children do not inherit them): called first thing, before GTK, WebKit or any other thread
// starts. With a GPU it changes nothing.
void keep_opengl_unloaded_without_gpu(bool gpu);

}
