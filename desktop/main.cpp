// Vorn's entry point: reads the two switches and runs the desktop program.

#include "desktop_app.h"
#include "platform/gpu_renderer.h"
#include "platform/memory.h"
#include "platform/page_heap.h"
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <span>

int main(int argc, char** argv)
{
    vorn::configure_allocator();
    vorn::ignore_broken_pipe_signal();
    // Before GTK, WebKit or any thread starts: the environment is only safe to change now.
    vorn::keep_opengl_unloaded_without_gpu(vorn::has_gpu_render_node());
    vorn::collect_page_heap_as_on_smaller_machines();
    std::span<char const* const> switches(const_cast<char const* const*>(argv) + 1, argc > 0 ? argc - 1 : 0);
    auto options = vorn::parse_launch_options(switches);
    int status = vorn::desktop::run(options, std::vector<std::string>(argv, argv + argc));
    // Ends at once: worker threads may still be running commands, and destroying the state they
    // use under them would be worse than leaving the rest to the operating system.
    std::fflush(nullptr);
    std::_Exit(status);
}
